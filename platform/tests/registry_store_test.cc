// The registry's stores on disk: where they lie, who may read and change
// them, what a backup or another client sees, and damaged stores.
#include "platform/registry.h"

#include <fcntl.h>
#include <grp.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/folders.h"
#include "platform/testing/sandbox.h"
#include "platform/tests/registry_test_support.h"

namespace orn::platform {
namespace {

using ::testing::HasSubstr;

TEST_F(RegistryTest, ReadsOfAStoreNotYetWrittenFindNothingAndCreateNothing) {
  RegistryKey key;
  EXPECT_EQ(RegistryKey::Open(Hive::CurrentUser, "Software\\ORN", RegAccess::Read, &key), RegStatus::NotFound);
  EXPECT_EQ(RegistryKey::Open(Hive::LocalMachine, "", RegAccess::Read, &key), RegStatus::NotFound);
  EXPECT_FALSE(std::filesystem::exists(UserRegistryStorePath()));
  EXPECT_FALSE(std::filesystem::exists(MachineRegistryStorePath()));
}

TEST_F(RegistryTest, UserStoreIsPrivateToItsUser) {
  CreateKey(Hive::CurrentUser, "Software\\ORN\\PELLAR").SetDword("ShowPrivacyDlg", 0);
  for (const std::string& file : {UserRegistryStorePath(), UserRegistryStorePath() + "-wal"}) {
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0) << file;
    EXPECT_EQ(info.st_mode & 0777, 0600u) << file;
  }
}

TEST_F(RegistryTest, MachineStoreNamesTheCommonApplicationDataFolder) {
  RegistryKey key;
  ASSERT_EQ(RegistryKey::Open(Hive::LocalMachine, "", RegAccess::Write, &key), RegStatus::Ok);
  RegistryKey shell_folders;
  ASSERT_EQ(RegistryKey::Open(Hive::LocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                              RegAccess::Write, &shell_folders),
            RegStatus::Ok);
  std::string folder;
  ASSERT_EQ(shell_folders.ReadString("Common AppData", 512, &folder), RegStatus::Ok);
  EXPECT_EQ(folder, GetFolder(Folder::CommonAppData));

  // A changed value is put right the next time the store is opened for writing.
  ASSERT_EQ(shell_folders.SetString("Common AppData", "/elsewhere"), RegStatus::Ok);
  CloseRegistryStores();
  ASSERT_EQ(RegistryKey::Open(Hive::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                              RegAccess::Read, &shell_folders),
            RegStatus::Ok);
  ASSERT_EQ(shell_folders.ReadString("common appdata", 512, &folder), RegStatus::Ok);
  EXPECT_EQ(folder, GetFolder(Folder::CommonAppData));
}

TEST_F(RegistryTest, UserWhoMayNotChangeTheMachineStoreIsRefusedWrites) {
  RegistryKey key = CreateKey(Hive::LocalMachine, "SOFTWARE\\ORN\\Messaging");
  ASSERT_EQ(key.SetString("timeout", "31"), RegStatus::Ok);
  key.Close();

  // The checks a plain user makes; answers how many failed.
  auto plain_user_checks = [] {
    int failed = 0;
    auto expect = [&failed](RegStatus got, RegStatus want, const char* what) {
      if (got == want) return;
      std::fprintf(stderr, "%s: %s, expected %s (%s)\n", what, ToString(got), ToString(want),
                   LastRegistryError().c_str());
      ++failed;
    };
    RegistryKey machine;
    expect(RegistryKey::Open(Hive::LocalMachine, "SOFTWARE\\ORN\\Messaging", RegAccess::Write, &machine),
           RegStatus::AccessDenied, "write open");
    expect(RegistryKey::Create(Hive::LocalMachine, "SOFTWARE\\ORN\\New", &machine), RegStatus::AccessDenied, "create");
    expect(RegistryKey::Create(Hive::ClassesRoot, ".orn", &machine), RegStatus::AccessDenied, "create in classes");
    expect(RegistryKey::DeleteTree(Hive::LocalMachine, "SOFTWARE\\ORN"), RegStatus::AccessDenied, "delete");
    expect(RunInTransaction(Hive::LocalMachine, [] { return RegStatus::Ok; }), RegStatus::AccessDenied,
           "transaction");
    expect(RegistryKey::Open(Hive::LocalMachine, "SOFTWARE\\ORN\\Messaging", RegAccess::Read, &machine),
           RegStatus::Ok, "read open");
    std::string text;
    expect(machine.ReadString("timeout", 1028, &text), RegStatus::Ok, "read");
    if (text != "31") ++failed;
    RegistryKey user;
    expect(RegistryKey::Create(Hive::CurrentUser, "Software\\ORN\\PELLAR", &user), RegStatus::Ok, "user create");
    expect(user.SetDword("ShowPrivacyDlg", 0), RegStatus::Ok, "user write");
    return failed;
  };

  if (geteuid() == 0) {
    // Let the unprivileged user reach the sandbox and keep a store of its own there.
    std::filesystem::permissions(sandbox_.root(), std::filesystem::perms(0755));
    std::filesystem::permissions(std::filesystem::path(MachineRegistryStorePath()).parent_path(),
                                 std::filesystem::perms(01777));
    int failed = RunInChild([&] {
      if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) return 100;
      return plain_user_checks();
    });
    EXPECT_EQ(failed, 0);
  } else {
    std::filesystem::permissions(MachineRegistryStorePath(), std::filesystem::perms(0444));
    CloseRegistryStores();
    EXPECT_EQ(plain_user_checks(), 0);
  }
}

// Runs fn as a user who may read the machine store but not change it: a
// child switched to the unprivileged user when this process is root, else
// this user with the store's folder and file made read-only for the run.
int RunAsReaderWhoMayNotWrite(const std::function<int()>& fn) {
  const std::filesystem::path store = MachineRegistryStorePath();
  if (geteuid() == 0) {
    return RunInChild([&] {
      if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) return 100;
      return fn();
    });
  }
  std::filesystem::permissions(store, std::filesystem::perms(0444));
  std::filesystem::permissions(store.parent_path(), std::filesystem::perms(0555));
  int failed = RunInChild(fn);
  std::filesystem::permissions(store.parent_path(), std::filesystem::perms(0755));
  std::filesystem::permissions(store, std::filesystem::perms(0644));
  return failed;
}

// Runs the SQL on the machine store as another SQLite client would, and
// closes it; with die_before_closing the process ends without closing, as a
// killed writer does.
void AsAnotherClient(const std::string& sql, bool die_before_closing) {
  CloseRegistryStores();
  int status = RunInChild([&] {
    sqlite3* db = nullptr;
    if (sqlite3_open(MachineRegistryStorePath().c_str(), &db) != SQLITE_OK) return 1;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return 2;
    if (die_before_closing) _exit(0);
    return sqlite3_close(db) == SQLITE_OK ? 0 : 3;
  });
  ASSERT_EQ(status, 0) << sql;
}

// The machine store's live files are reachable by its writers only, so that
// no reader can hold a lock in them that stalls a writer: a reader who may
// not write reads the copy that writers publish after each commit, and reads
// a commit that was never published (its writer killed in between) once the
// next writer has opened the store.
TEST_F(RegistryTest, ReaderWhoMayNotWriteReadsOnlyThePublishedCopy) {
  const std::string store = MachineRegistryStorePath();
  std::filesystem::permissions(sandbox_.root(), std::filesystem::perms(0755));
  ASSERT_EQ(CreateKey(Hive::LocalMachine, "SOFTWARE\\ORN\\Messaging").SetString("timeout", "31"), RegStatus::Ok);
  for (const char* suffix : {"", "-wal", "-shm"}) {
    struct stat info {};
    ASSERT_EQ(stat((store + suffix).c_str(), &info), 0) << suffix;
    EXPECT_EQ(info.st_mode & 0007, 0u) << suffix;
  }
  // What the reader finds, and that it can open none of the live files
  // while a writer has them open.
  auto reader_finds = [&](const char* expected) {
    sqlite3* live = nullptr;
    EXPECT_EQ(sqlite3_open(store.c_str(), &live), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(live, "SELECT count(*) FROM reg_values", nullptr, nullptr, nullptr), SQLITE_OK);
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> closing(live, sqlite3_close);
    return RunAsReaderWhoMayNotWrite([&] {
      if (geteuid() != 0) {
        for (const char* suffix : {"", "-wal", "-shm"}) {
          if (open((store + suffix).c_str(), O_RDONLY | O_CLOEXEC) >= 0 || errno != EACCES) return 3;
        }
      }
      RegistryKey key;
      std::string text;
      RegStatus status = RegistryKey::Open(Hive::LocalMachine, "SOFTWARE\\ORN\\Messaging", RegAccess::Read, &key);
      if (status == RegStatus::Ok) status = key.ReadString("timeout", 64, &text);
      if (status != RegStatus::Ok || text != expected) {
        std::fprintf(stderr, "read: %s \"%s\" (%s)\n", ToString(status), text.c_str(), LastRegistryError().c_str());
        return 1;
      }
      return RegistryKey::Create(Hive::LocalMachine, "SOFTWARE\\ORN\\New", &key) == RegStatus::AccessDenied ? 0 : 2;
    });
  };
  EXPECT_EQ(reader_finds("31"), 0);

  AsAnotherClient("UPDATE reg_values SET data = CAST('42' || char(0) AS BLOB) WHERE name = 'timeout';", true);
  EXPECT_EQ(reader_finds("31"), 0);
  RegistryKey writer;
  ASSERT_EQ(RegistryKey::Open(Hive::LocalMachine, "", RegAccess::Write, &writer), RegStatus::Ok);
  EXPECT_EQ(reader_finds("42"), 0);
}

// A commit is in the store's own file as soon as it is made: a copy of that
// file alone (what a backup takes) holds every value, of either hive, while
// the writer still has the store open.
TEST_F(RegistryTest, StoreFileAloneHoldsEveryCommit) {
  ASSERT_EQ(CreateKey(Hive::LocalMachine, "SOFTWARE\\ORN\\Messaging").SetString("ServerURL", "https://a/"),
            RegStatus::Ok);
  ASSERT_EQ(CreateKey(Hive::CurrentUser, "Software\\ORN\\PELLAR").SetDword("ShowPrivacyDlg", 0), RegStatus::Ok);
  const struct {
    std::string store;
    const char* value;
  } cases[] = {{MachineRegistryStorePath(), "ServerURL"}, {UserRegistryStorePath(), "ShowPrivacyDlg"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.store);
    const std::string copy = sandbox_.Path("backup.db");
    std::filesystem::copy_file(c.store, copy, std::filesystem::copy_options::overwrite_existing);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* query = nullptr;
    const std::string sql = std::string("SELECT count(*) FROM reg_values WHERE name = '") + c.value + "'";
    ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &query, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    ASSERT_EQ(sqlite3_step(query), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(query, 0), 1);
    sqlite3_finalize(query);
    sqlite3_close(db);
    std::filesystem::remove(copy);
  }
}

TEST_F(RegistryTest, ReaderOfACopySeesLaterWrites) {
  // The writer and the reader must be different users here.
  ASSERT_EQ(geteuid(), 0u) << "needs root to run the reader as the unprivileged user";
  ASSERT_EQ(CreateKey(Hive::LocalMachine, "SOFTWARE\\ORN\\Messaging").SetString("timeout", "31"), RegStatus::Ok);
  std::filesystem::permissions(sandbox_.root(), std::filesystem::perms(0755));
  int to_writer[2], to_reader[2];
  ASSERT_EQ(pipe(to_writer), 0);
  ASSERT_EQ(pipe(to_reader), 0);
  std::thread writer([&] {
    char byte;
    if (read(to_writer[0], &byte, 1) == 1) {
      RegistryKey key;
      RegistryKey::Open(Hive::LocalMachine, "SOFTWARE\\ORN\\Messaging", RegAccess::Write, &key);
      key.SetString("timeout", "77");
      CloseRegistryStores();
    }
    (void)!write(to_reader[1], "w", 1);
  });
  int failed = RunAsReaderWhoMayNotWrite([&] {
    RegistryKey key;
    std::string first, second;
    RegistryKey::Open(Hive::LocalMachine, "SOFTWARE\\ORN\\Messaging", RegAccess::Read, &key);
    key.ReadString("timeout", 64, &first);
    char byte;
    if (write(to_writer[1], "r", 1) != 1 || read(to_reader[0], &byte, 1) != 1) return 3;
    key.ReadString("timeout", 64, &second);
    return first == "31" && second == "77" ? 0 : 1;
  });
  writer.join();
  EXPECT_EQ(failed, 0);
  for (int fd : {to_writer[0], to_writer[1], to_reader[0], to_reader[1]}) close(fd);
}

TEST_F(RegistryTest, DamagedOrForeignStoreIsReportedAndLeftAlone) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string foreign_db;
  {
    // A real database of another program.
    std::string path = sandbox_.Path("foreign.db");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES(1);", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    foreign_db = orn::testing::ReadTextFile(path);
  }
  const std::vector<Case> cases = {
      {"garbage", std::string(4096, '\x5a')},
      {"foreign database", foreign_db},
  };
  const std::string path = UserRegistryStorePath();
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  for (const Case& c : cases) {
    CloseRegistryStores();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    RegistryKey key;
    EXPECT_EQ(RegistryKey::Open(Hive::CurrentUser, "Software", RegAccess::Read, &key), RegStatus::StoreError)
        << c.name;
    EXPECT_EQ(RegistryKey::Create(Hive::CurrentUser, "Software\\ORN", &key), RegStatus::StoreError) << c.name;
    EXPECT_THAT(LastRegistryError(), HasSubstr(path)) << c.name;
    EXPECT_THAT(LastRegistryError(), HasSubstr("left as it is")) << c.name;
    CloseRegistryStores();
    EXPECT_EQ(orn::testing::ReadTextFile(path), c.bytes) << c.name;
  }
}

}  // namespace
}  // namespace orn::platform
