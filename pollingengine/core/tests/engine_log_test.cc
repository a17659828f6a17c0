/*
 * Tests EngineLog, which writes lf000.log in a folder after moving the last runs' logs up to lf001
 * and lf002. The tests cover rotation, refusing entries that another account plants at the log
 * name, text written unchanged with a CRLF after each line, and silent dropping when the log is
 * closed or cannot be opened. They also cover a single owner across controls and processes, and
 * whole lines when several threads write at once.
 */
#include "pollingengine/core/engine_log.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/child_processes.h"
#include "platform/testing/other_account.h"
#include "platform/testing/sandbox.h"

namespace orn::engine {
namespace {

using orn::testing::ReadTextFile;

namespace fs = std::filesystem;

// Writes raw bytes, so each test controls file content exactly.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class EngineLogTest : public ::testing::Test {
 protected:
  std::string LogPath(const char* name) const { return sandbox_.Path(std::string("logs/") + name); }
  std::string Folder() const { return sandbox_.Path("logs"); }
  void SetUp() override { fs::create_directories(Folder()); }

  orn::testing::Sandbox sandbox_;
};

// Which earlier runs' logs exist before Open, and what each file holds after.
struct RotationCase {
  // How many of lf000 to lf002 are written before Open, each holding "run" followed by its index.
  int files_present;
  const char* lf000;
  const char* lf001;  // nullptr: the file must not exist
  const char* lf002;
};

// After Open, lf000 is a fresh empty log and each existing log moves up one place. With three
// present, the "run2" in lf002 is dropped and "run1" takes its place.
TEST_F(EngineLogTest, OpenRotatesTheLogsOfTheLastRuns) {
  const RotationCase cases[] = {
      {0, "", nullptr, nullptr},
      {1, "", "run0", nullptr},
      {2, "", "run0", "run1"},
      {3, "", "run0", "run1"},  // the oldest run's log is gone
  };
  const char* names[] = {"lf000.log", "lf001.log", "lf002.log"};
  for (const RotationCase& c : cases) {
    SCOPED_TRACE(c.files_present);
    for (const char* name : names) fs::remove(LogPath(name));
    for (int i = 0; i < c.files_present; ++i) WriteText(LogPath(names[i]), "run" + std::to_string(i));

    EngineLog log;
    log.Open(Folder());
    ASSERT_TRUE(log.IsOpen());
    log.Close();

    const char* expected[] = {c.lf000, c.lf001, c.lf002};
    for (int i = 0; i < 3; ++i) {
      if (expected[i] == nullptr) {
        EXPECT_FALSE(fs::exists(LogPath(names[i]))) << names[i];
      } else {
        EXPECT_EQ(ReadTextFile(LogPath(names[i])), expected[i]) << names[i];
      }
    }
  }
}

// What another account plants at the current log's name, with the older
// logs' names taken by folders so that rotation cannot move it away, never
// receives a line: the log is a new file of the writer's.
TEST_F(EngineLogTest, WhatAnotherAccountPlantsAtTheLogNeverReceivesALine) {
  // An empty text means the test can act as another account; otherwise the assertion reports why
  // not.
  const std::string why_not = orn::testing::WhyNotAsOtherAccount();
  ASSERT_TRUE(why_not.empty()) << why_not;
  const std::string victim = sandbox_.Path("victim");
  WriteText(victim, "victim");
  const std::string logs = orn::testing::MakeSharedFolder(sandbox_.root(), "shared-logs");
  // Folders at lf001.log and lf002.log keep rotation from moving the planted entry away, so Open
  // has to deal with it where it lies.
  fs::create_directories(logs + "/lf001.log/kept");
  fs::create_directories(logs + "/lf002.log/kept");
  using orn::testing::HostileForm;
  // For each planted form, the log must hold only its own line and have mode 0644, and the victim
  // file must keep its content.
  for (HostileForm form : {HostileForm::SymbolicLink, HostileForm::HardLink, HostileForm::NamedPipe,
                           HostileForm::OtherAccountsFile}) {
    SCOPED_TRACE(ToString(form));
    fs::remove(logs + "/lf000.log");
    ASSERT_TRUE(orn::testing::PlantHostileForm(form, logs + "/lf000.log", victim));
    EngineLog log;
    log.Open(logs);
    ASSERT_TRUE(log.IsOpen());
    log.Write("Checking for local id: 42");
    log.Close();
    EXPECT_EQ(ReadTextFile(logs + "/lf000.log"), "Checking for local id: 42\r\n");
    EXPECT_EQ(fs::status(logs + "/lf000.log").permissions(), fs::perms(0644));
    EXPECT_EQ(ReadTextFile(victim), "victim");
  }
  // The folders at the older names survive every open.
  EXPECT_TRUE(fs::is_directory(logs + "/lf001.log/kept"));
  EXPECT_TRUE(fs::is_directory(logs + "/lf002.log/kept"));
}

TEST_F(EngineLogTest, WritesTextUnchangedWithLineEnd) {
  EngineLog log;
  log.Open(Folder() + "/");  // a trailing separator is fine
  // Line text passes through unchanged, embedded CRLFs and non-ASCII bytes included, and each
  // Write appends one CRLF; an empty line becomes a bare CRLF.
  log.Write("\r\n\r\nChecking for local id: 42");
  log.Write("");
  log.Write("caf\xe9 100%");  // bytes pass through as they are
  // Lines handed over together are written exactly as one by one.
  const std::vector<std::string> together = {"\r\n\r\nChecking for local id: 43", "", "caf\xe9 100%"};
  log.WriteLines(together);
  // An empty list writes nothing, as the expected text shows.
  log.WriteLines({});
  log.Write("last");
  EXPECT_EQ(ReadTextFile(LogPath("lf000.log")),
            "\r\n\r\nChecking for local id: 42\r\n\r\ncaf\xe9 100%\r\n"
            "\r\n\r\nChecking for local id: 43\r\n\r\ncaf\xe9 100%\r\n"
            "last\r\n");
}

TEST_F(EngineLogTest, UnwritableFolderDropsEveryLineSilently) {
  WriteText(sandbox_.Path("not-a-folder"), "x");
  EngineLog log;
  // Open on a path that is a regular file fails; later writes are dropped and that file is left
  // unchanged.
  log.Open(sandbox_.Path("not-a-folder"));
  EXPECT_FALSE(log.IsOpen());
  log.Write("lost");  // must neither crash nor create anything
  EXPECT_FALSE(log.IsOpen());
  EXPECT_EQ(ReadTextFile(sandbox_.Path("not-a-folder")), "x");
}

TEST_F(EngineLogTest, NothingIsWrittenBeforeOpenOrAfterClose) {
  EngineLog log;
  log.Write("before");
  log.Open(Folder());
  log.Write("during");
  log.Close();
  log.Write("after");
  EXPECT_EQ(ReadTextFile(LogPath("lf000.log")), "during\r\n");
}

// A second Open on a log that is already open keeps it: nothing rotates, and lines continue in the
// same file.
TEST_F(EngineLogTest, SecondOpenKeepsTheRunningLog) {
  EngineLog log;
  log.Open(Folder());
  log.Write("first control");
  log.Open(Folder());
  log.Write("second control");
  EXPECT_EQ(ReadTextFile(LogPath("lf000.log")), "first control\r\nsecond control\r\n");
  EXPECT_FALSE(fs::exists(LogPath("lf001.log")));
}

// A second EngineLog finds lf000.log held and stays closed; its line is dropped and no rotation
// happens.
TEST_F(EngineLogTest, LogHeldByAnotherWriterIsNeitherRotatedNorShared) {
  EngineLog owner;
  owner.Open(Folder());
  owner.Write("owner");
  EngineLog other;  // stands for a second process using the same folder
  other.Open(Folder());
  EXPECT_FALSE(other.IsOpen());
  other.Write("intruder");
  EXPECT_EQ(ReadTextFile(LogPath("lf000.log")), "owner\r\n");
  EXPECT_FALSE(fs::exists(LogPath("lf001.log")));
}

TEST_F(EngineLogTest, ProcessesOpeningTogetherRotateOnce) {
  constexpr int kRounds = 25;
  constexpr int kProcesses = 3;
  // How many children have made their attempt: each keeps what it opened
  // until all have, as running engines would.
  auto* attempted = static_cast<std::atomic<int>*>(
      mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(attempted, MAP_FAILED);
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    WriteText(LogPath("lf000.log"), "previous run");
    WriteText(LogPath("lf001.log"), "older run");
    attempted->store(0);
    // Each child opens, counts its attempt and waits for all the others, so no log is closed while
    // another child is still trying. Exactly one child must open, and rotation must happen once:
    // lf001 and lf002 end up as one shift of the seeded files.
    std::vector<int> opened = orn::testing::RunInChildren(kProcesses, [&](int) {
      EngineLog log;
      log.Open(Folder());
      attempted->fetch_add(1);
      while (attempted->load() < kProcesses) usleep(1000);
      return log.IsOpen() ? 1 : 0;
    });
    EXPECT_EQ(std::count(opened.begin(), opened.end(), 1), 1);
    EXPECT_EQ(ReadTextFile(LogPath("lf001.log")), "previous run");
    EXPECT_EQ(ReadTextFile(LogPath("lf002.log")), "older run");
  }
  munmap(attempted, sizeof(std::atomic<int>));
}

TEST_F(EngineLogTest, ConcurrentWritesProduceWholeLines) {
  EngineLog log;
  log.Open(Folder());
  constexpr int kThreads = 4;
  constexpr int kLines = 500;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&log, t] {
      // Long lines make a split write visible as a broken line. Odd writers
      // hand their lines over in groups.
      std::string body(200, static_cast<char>('a' + t));
      std::vector<std::string> group;
      for (int i = 0; i < kLines; ++i) {
        std::string line = "T" + std::to_string(t) + ":" + std::to_string(i) + ":" + body;
        if (t % 2 == 0) {
          log.Write(line);
          continue;
        }
        group.push_back(std::move(line));
        // Odd writers hand over every seven lines and at the last one, so 500 lines go as 71
        // groups of seven plus a final group of three.
        if (group.size() == 7 || i == kLines - 1) {
          log.WriteLines(group);
          group.clear();
        }
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  log.Close();

  std::string content = ReadTextFile(LogPath("lf000.log"));
  std::set<std::string> seen;
  size_t start = 0;
  // Each line must end with CRLF, start with T and its writer's digit, and end with 200 fill
  // characters of that writer. The 2000 distinct prefixes show that every line arrived whole.
  while (start < content.size()) {
    size_t end = content.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << "last line has no line end";
    std::string line = content.substr(start, end - start);
    ASSERT_EQ(line.size() > 3 && line[0] == 'T', true) << line;
    // line[1] is the writer's single digit, which holds because kThreads is 4.
    char fill = static_cast<char>('a' + (line[1] - '0'));
    ASSERT_EQ(line.substr(line.size() - 200), std::string(200, fill)) << "mixed line: " << line;
    seen.insert(line.substr(0, line.size() - 200));
    start = end + 2;
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines));
}

}  // namespace
}  // namespace orn::engine
