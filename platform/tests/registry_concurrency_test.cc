// The registry under concurrent use: transactions, threads, processes that
// write or die, lock waits and change marks.
#include "platform/registry.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/folders.h"
#include "platform/wait_deadline.h"
#include "platform/tests/registry_test_support.h"

namespace orn::platform {
namespace {

using ::testing::ElementsAre;

// Starts the registry_writer helper writing count values tagged tag.
pid_t StartRegistryWriter(const char* tag, int count) {
  // The helper is expected beside the test executable.
  const std::string helper = JoinPath(GetFolder(Folder::Executable), "registry_writer");
  EXPECT_TRUE(std::filesystem::exists(helper)) << helper;
  pid_t child = fork();
  if (child == 0) {
    execl(helper.c_str(), helper.c_str(), tag, std::to_string(count).c_str(), static_cast<char*>(nullptr));
    // Runs only if execl fails. Exit 127 makes EndedWell report false, and _exit skips the
    // parent's exit handlers and stdio buffers that the child copied.
    _exit(127);
  }
  return child;
}

bool EndedWell(pid_t child) {
  int status = 0;
  // Blocks until the child ends. A child ended by a signal counts as failure.
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(RegistryTest, TransactionsCommitOrUndoAllTheirWrites) {
  RegistryKey key = CreateKey(Hive::CurrentUser, "Software\\ORN\\Messaging");
  RegStatus status = RunInTransaction(Hive::CurrentUser, [&] {
    EXPECT_EQ(key.SetString("width", "640"), RegStatus::Ok);
    EXPECT_EQ(key.SetString("height", "480"), RegStatus::Ok);
    // Any status other than Ok undoes both writes, so no values remain.
    return RegStatus::WrongType;  // any failure undoes both
  });
  EXPECT_EQ(status, RegStatus::WrongType);
  std::vector<std::string> names;
  ASSERT_EQ(key.EnumValues(&names), RegStatus::Ok);
  EXPECT_TRUE(names.empty());

  status = RunInTransaction(Hive::CurrentUser, [&] {
    EXPECT_EQ(key.SetString("width", "640"), RegStatus::Ok);
    // A failed inner transaction undoes only its own writes.
    EXPECT_EQ(RunInTransaction(Hive::CurrentUser, [&] {
                key.SetString("x", "1");
                return RegStatus::NotFound;
              }),
              RegStatus::NotFound);
    return key.SetString("height", "480");
  });
  EXPECT_EQ(status, RegStatus::Ok);
  ASSERT_EQ(key.EnumValues(&names), RegStatus::Ok);
  // x is absent because only the inner transaction was undone. width and height are listed in the
  // order they were written.
  EXPECT_THAT(names, ElementsAre("width", "height"));
}

TEST_F(RegistryTest, ThreadsShareTheStoresSafely) {
  constexpr int kThreads = 4, kValues = 25;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      RegistryKey key;
      // Every thread creates the same key, so Create must also succeed when the key already
      // exists.
      if (RegistryKey::Create(Hive::CurrentUser, "Software\\ORN\\Threads", &key) != RegStatus::Ok) ++failures;
      RegStatus status = RunInTransaction(Hive::CurrentUser, [&] {
        for (int i = 0; i < kValues; ++i) {
          RegStatus written = key.SetDword("t" + std::to_string(t) + "-" + std::to_string(i), static_cast<uint32_t>(i));
          if (written != RegStatus::Ok) return written;
        }
        return RegStatus::Ok;
      });
      if (status != RegStatus::Ok) ++failures;
      std::vector<std::string> names;
      if (key.EnumValues(&names) != RegStatus::Ok) ++failures;
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  RegistryKey key;
  ASSERT_EQ(RegistryKey::Open(Hive::CurrentUser, "Software\\ORN\\Threads", RegAccess::Read, &key), RegStatus::Ok);
  std::vector<std::string> names;
  ASSERT_EQ(key.EnumValues(&names), RegStatus::Ok);
  // 4 threads times 25 distinct names gives 100, so no thread's transaction lost another's writes.
  EXPECT_EQ(names.size(), static_cast<size_t>(kThreads * kValues));
}

TEST_F(RegistryTest, AProcessThatDiesMidTransactionLeavesNothingHalfWritten) {
  CreateKey(Hive::CurrentUser, "Software\\ORN\\Messaging").SetString("LastRun", "old");
  int exit_code = RunInChild([] {
    RunInTransaction(Hive::CurrentUser, [] {
      RegistryKey key;
      RegistryKey::Open(Hive::CurrentUser, "Software\\ORN\\Messaging", RegAccess::Write, &key);
      key.SetString("LastRun", "new");
      key.SetString("MinInterval", "60");
      // The transaction's function never returns, so its commit is never reached. Exit code 3
      // confirms the child died here.
      _exit(3);  // dies before the commit
      return RegStatus::Ok;
    });
    return 0;
  });
  ASSERT_EQ(exit_code, 3);
  RegistryKey key;
  ASSERT_EQ(RegistryKey::Open(Hive::CurrentUser, "Software\\ORN\\Messaging", RegAccess::Read, &key), RegStatus::Ok);
  std::string text;
  EXPECT_EQ(key.ReadString("LastRun", 256, &text), RegStatus::Ok);
  EXPECT_EQ(text, "old");
  // LastRun still reads "old" and MinInterval does not exist: neither write of the dead
  // transaction survived.
  EXPECT_EQ(key.ReadString("MinInterval", 256, &text), RegStatus::NotFound);
}

// A writer waits for another program's transaction only up to its limit, or
// the process's deadline when that comes first, and says which lock held it.
TEST_F(RegistryTest, WriterWaitsForAHeldLockOnlyUntilItsDeadline) {
  ASSERT_EQ(CreateKey(Hive::LocalMachine, "SOFTWARE\\ORN").SetString("x", "1"), RegStatus::Ok);
  CloseRegistryStores();
  // hold tells the parent the lock is held; writing to release lets the holder end.
  int hold[2], release[2];
  ASSERT_EQ(pipe(hold), 0);
  ASSERT_EQ(pipe(release), 0);
  // Flushing before fork keeps buffered output from being written again by the children.
  std::fflush(nullptr);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    sqlite3* db = nullptr;
    char byte = 0;
    // BEGIN IMMEDIATE takes SQLite's write lock on the machine store and keeps it until this
    // process ends. Any failure exits 1 before signalling.
    if (sqlite3_open(MachineRegistryStorePath().c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK || write(hold[1], "h", 1) != 1) {
      _exit(1);
    }
    (void)!read(release[0], &byte, 1);
    _exit(0);
  }
  char byte = 0;
  // The writer below starts only once the lock is certainly held.
  ASSERT_EQ(read(hold[0], &byte, 1), 1);
  const int outcome = RunInChild([] {
    using Clock = std::chrono::steady_clock;
    // A 300 ms process deadline caps the wait even if the registry's own limit is longer.
    SetProcessWaitDeadline(Clock::now() + std::chrono::milliseconds(300));
    const Clock::time_point start = Clock::now();
    RegistryKey key;
    RegStatus status = RegistryKey::Open(Hive::LocalMachine, "SOFTWARE\\ORN", RegAccess::Write, &key);
    if (status == RegStatus::Ok) status = key.SetString("x", "2");
    const std::string why = LastRegistryError();
    std::fprintf(stderr, "%s: %s\n", ToString(status), why.c_str());
    // The failure must be StoreError, and its message must name the store's "-shm" file, the lock
    // that held the write. The answer is 1 otherwise and 2 if the attempt took 5 s or more.
    if (status != RegStatus::StoreError || why.find(MachineRegistryStorePath() + "-shm") == std::string::npos) return 1;
    return Clock::now() - start < std::chrono::seconds(5) ? 0 : 2;
  });
  EXPECT_EQ(outcome, 0);
  ASSERT_EQ(write(release[1], "r", 1), 1);
  // The holder must still end with 0 after the release.
  EXPECT_TRUE(EndedWell(holder));
  for (int fd : {hold[0], hold[1], release[0], release[1]}) close(fd);
}

TEST_F(RegistryTest, TwoProcessesWritingTheSameKeyLoseNothing) {
  constexpr int kCount = 150;
  CloseRegistryStores();
  std::vector<pid_t> children;
  for (const char* tag : {"first", "second"}) children.push_back(StartRegistryWriter(tag, kCount));
  for (pid_t child : children) EXPECT_TRUE(EndedWell(child));
  RegistryKey key;
  ASSERT_EQ(RegistryKey::Open(Hive::CurrentUser, "Software\\ORN\\Concurrent", RegAccess::Read, &key), RegStatus::Ok);
  std::vector<std::string> names;
  ASSERT_EQ(key.EnumValues(&names), RegStatus::Ok);
  // Two writers of 150 values each give 300 names, so neither process's writes were lost.
  EXPECT_EQ(names.size(), 2u * kCount);
  uint32_t value = 0;
  // The second writer's last value, index 149, reads back as 149.
  EXPECT_EQ(key.ReadDword("second-149", &value), RegStatus::Ok);
  EXPECT_EQ(value, 149u);
}

TEST_F(RegistryTest, ChangeMarksMoveWithEveryChangeOfTheStore) {
  const RegistryChangeMark no_store = CurrentChangeMark(Hive::CurrentUser);
  // With no store yet, reading the mark twice gives the same value.
  EXPECT_EQ(CurrentChangeMark(Hive::CurrentUser), no_store);
  RegistryKey key = CreateKey(Hive::CurrentUser, "Software\\ORN\\Marks");
  ASSERT_NE(CurrentChangeMark(Hive::CurrentUser), no_store);
  // Kept to show afterwards that changes to the user hive leave the machine hive's mark alone.
  const RegistryChangeMark machine = CurrentChangeMark(Hive::LocalMachine);

  struct Case {
    const char* name;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"a value set here", [&] { EXPECT_EQ(key.SetString("Folder", "/x"), RegStatus::Ok); }},
      {"a key deleted here",
       [] { EXPECT_EQ(RegistryKey::DeleteTree(Hive::CurrentUser, "Software\\ORN\\Marks"), RegStatus::Ok); }},
      {"a write by another process", [] { EXPECT_TRUE(EndedWell(StartRegistryWriter("other", 1))); }},
  };
  for (const Case& c : cases) {
    const RegistryChangeMark before = CurrentChangeMark(Hive::CurrentUser);
    std::string text;
    (void)key.ReadString("Folder", 64, &text);  // reading changes nothing
    EXPECT_EQ(CurrentChangeMark(Hive::CurrentUser), before) << c.name;
    c.change();
    // Each kind of change, including one made by another process, must move the mark.
    EXPECT_NE(CurrentChangeMark(Hive::CurrentUser), before) << c.name;
  }
  EXPECT_EQ(CurrentChangeMark(Hive::LocalMachine), machine) << "the other hive's store";

  // A store opened anew, or another store, never repeats an earlier mark.
  RegistryChangeMark before = CurrentChangeMark(Hive::CurrentUser);
  CloseRegistryStores();
  // Closing the stores and opening them again gives a mark unlike any earlier one.
  EXPECT_NE(CurrentChangeMark(Hive::CurrentUser), before) << "stores closed and opened again";
  before = CurrentChangeMark(Hive::CurrentUser);
  orn::testing::Sandbox elsewhere;
  // A new sandbox gives another ORN_ROOT, and that store's mark must differ too.
  EXPECT_NE(CurrentChangeMark(Hive::CurrentUser), before) << "another ORN_ROOT";
}

}  // namespace
}  // namespace orn::platform
