/*
 * Tests for TraceLog, run against a fixed clock in a sandbox folder. They check which levels are
 * written and queued on each kind of machine, the cutting of long text, how generations shift at
 * start, the switch to the overflow file once the size limit is reached, and that a full queue
 * refuses records. They also check the registry-driven test-machine marker and log folder. Most
 * tests set the log up with the fixture's SetUp, which mirrors SetUpTraceLog except for the
 * folder.
 */
#include "solution/core/trace_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/testing/registry_values.h"
#include "platform/testing/sandbox.h"

namespace orn::solution {
namespace {

using orn::testing::ReadTextFile;

namespace fs = std::filesystem;

// 1 March 2004, 14:05:09.042 local time.
SystemTime FixedTime() {
  // day_of_week stays 0 because neither line formatting nor file naming reads it; every other
  // field is fixed so each expected line has a known prefix.
  SystemTime time;
  time.year = 2004;
  time.month = 3;
  time.day = 1;
  time.hour = 14;
  time.minute = 5;
  time.second = 9;
  time.milliseconds = 42;
  return time;
}

// Binary mode keeps "\r\n" byte for byte, matching the line ends TraceLog writes.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class TraceLogTest : public ::testing::Test {
 protected:
  // Ends in "/" just as SetFolder stores folder_, so Folder() plus a file name equals the paths
  // TraceLog builds.
  std::string Folder() const { return sandbox_.Path("logs/"); }

  // The solution's own set-up, in the sandbox's log folder.
  void SetUp(TraceLog& log) {
    // The order matters: the queue must exist before Log, the folder and truncate flag must be set
    // before StartDailyFile names and rotates the file, and file output comes last.
    log.ConfigureTraceLog(250, 64, 0);
    log.SetFolder(Folder());
    log.SetTruncateOnFirstWrite(true);
    log.StartDailyFile("SOLN0921");
    log.SetOutputFlags(TraceLog::kFileOutput);
  }

  // The default-folder expectation in the registry test relies on the sandbox mapping the drive
  // and starting with no registry values.
  orn::testing::Sandbox sandbox_;
};

TEST_F(TraceLogTest, LevelsAreWrittenWithTheirTagsAndDeveloperLevelsOnlyOnTestMachines) {
  struct Case {
    bool test_machine;
    uint32_t level;
    // A disabled level makes Log return 0 as well, so only the file and the queue count show that
    // it was dropped.
    const char* tag;  // nullptr: neither written nor queued
  };
  // On an ordinary machine levels 2 to 6 (debug, warning) have no tag; internal, fatal and general
  // always do; level 99 is above 9 and so always gets the comment tag.
  const Case cases[] = {
      {false, kTraceDebug, nullptr},       {false, kTraceWarning, nullptr},     {false, kTraceInternal, " INTERNAL"},
      {false, kTraceFatal, "##FATAL##"},   {false, kTraceGeneral, " GENERAL "}, {false, kTraceComment, " COMMENT "},
      {true, kTraceDebug, "##DEBUG##"},    {true, kTraceDev2, " ASDEV2  "},     {true, kTraceUser, "   USER  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "test machine " << c.test_machine << ", level " << c.level);
    // Clears the previous case's file, so a filtered case reads an empty (absent) file instead of
    // an earlier line.
    fs::remove_all(Folder());
    TraceLog log(c.test_machine, FixedTime);
    SetUp(log);
    EXPECT_EQ(log.Log(c.level, "the text"), 0);
    std::string file = ReadTextFile(log.current_file());
    if (c.tag == nullptr) {
      EXPECT_EQ(file, "");
      EXPECT_EQ(log.queue().count(), 0u);
    } else {
      // The prefix is 39 bytes: 26 of timestamp, " [", the 9-character tag and "] ".
      EXPECT_EQ(file, std::string("03/01/2004 - 14:05:09:0042 [") + c.tag + "] the text\r\n");
      EXPECT_EQ(log.queue().count(), 1u);
    }
  }
}

TEST_F(TraceLogTest, LongTextIsWrittenAndQueuedAsItsFirst255Characters) {
  TraceLog log(false, FixedTime);
  SetUp(log);
  std::string text(300, 'x');
  // Characters 255 to 299 become 'y', so any 'y' in the file or record would show that the cut at
  // 255 did not happen.
  text.replace(255, 45, 45, 'y');
  log.Log(kTraceError, text);

  std::string file = ReadTextFile(log.current_file());
  EXPECT_EQ(file, "03/01/2004 - 14:05:09:0042 [##ERROR##] " + std::string(255, 'x') + "\r\n");
  TraceRecord record;
  uint32_t length = 0;
  // The cast is needed because queue() answers a const reference and GetRecord is called on a
  // non-const queue.
  RecordQueue& queue = const_cast<RecordQueue&>(log.queue());
  ASSERT_EQ(queue.GetRecord(&record, true, &length), RecordQueue::kOk);
  // The reported length is the whole 276-byte record, whatever the text's length.
  EXPECT_EQ(length, sizeof(TraceRecord));
  EXPECT_EQ(record.level, kTraceError);
  EXPECT_EQ(std::string(record.text), std::string(255, 'x'));
  EXPECT_EQ(record.time.year, 2004);
  EXPECT_EQ(record.time.milliseconds, 42);
}

TEST_F(TraceLogTest, StartShiftsTheOlderGenerationsAndTheFirstLineStartsAFreshFile) {
  fs::create_directories(Folder());
  WriteText(Folder() + "SOLN0921_01Mar2004_000.txt", "run two\r\n");
  WriteText(Folder() + "SOLN0921_01Mar2004_001.txt", "run one\r\n");
  WriteText(Folder() + "OTHER_01Mar2004_000.txt", "another program\r\n");

  TraceLog log(false, FixedTime);
  SetUp(log);
  // StartDailyFile names generation _000 but leaves it uncreated; it appears only with the first
  // logged line.
  EXPECT_EQ(log.current_file(), Folder() + "SOLN0921_01Mar2004_000.txt");
  EXPECT_FALSE(fs::exists(Folder() + "SOLN0921_01Mar2004_000.txt"));
  EXPECT_EQ(ReadTextFile(Folder() + "SOLN0921_01Mar2004_001.txt"), "run two\r\n");
  EXPECT_EQ(ReadTextFile(Folder() + "SOLN0921_01Mar2004_002.txt"), "run one\r\n");
  EXPECT_EQ(ReadTextFile(Folder() + "OTHER_01Mar2004_000.txt"), "another program\r\n");

  log.Log(kTraceFatal, "first");
  log.Log(kTraceFatal, "second");
  // The second line is appended because truncation applies only to the first successful write.
  EXPECT_EQ(ReadTextFile(log.current_file()),
            "03/01/2004 - 14:05:09:0042 [##FATAL##] first\r\n03/01/2004 - 14:05:09:0042 [##FATAL##] second\r\n");

  // The next start drops the oldest generation.
  TraceLog next(false, FixedTime);
  SetUp(next);
  EXPECT_EQ(ReadTextFile(Folder() + "SOLN0921_01Mar2004_002.txt"), "run two\r\n");
  EXPECT_NE(ReadTextFile(Folder() + "SOLN0921_01Mar2004_001.txt").find("second"), std::string::npos);
}

TEST_F(TraceLogTest, AFileThatReachedTheSizeLimitIsFollowedByTheDaysOverflowFile) {
  TraceLog log(false, FixedTime);
  SetUp(log);
  const std::string daily = log.current_file();
  // 39 bytes of prefix plus 100 of text plus 2 of CR LF.
  const std::string text(100, 'z');  // a line of 141 bytes with its line end
  int lines = 0;
  // The 1000-line cap keeps the loop finite if the overflow never triggers.
  while (log.overflow_count() == 0 && lines < 1000) {
    log.Log(kTraceInternal, text);
    ++lines;
  }
  // The daily file stopped at the first line that brought it to 64 KB.
  EXPECT_EQ(fs::file_size(daily), static_cast<uintmax_t>(lines) * 141);
  EXPECT_GE(fs::file_size(daily), 65536u);
  EXPECT_LT(fs::file_size(daily) - 141, 65536u);
  EXPECT_EQ(log.overflow_count(), 1);
  EXPECT_EQ(log.current_file(), daily);  // the switch happens at the next line

  log.Log(kTraceInternal, "next");
  // Day first because SetUp passes date order 0; the %02d year still prints all four digits.
  EXPECT_EQ(log.current_file(), Folder() + "01032004_Trace000.txt");
  EXPECT_EQ(ReadTextFile(log.current_file()), "03/01/2004 - 14:05:09:0042 [ INTERNAL] next\r\n");
  // The overflow line went only to the new file; the daily file kept its size.
  EXPECT_EQ(fs::file_size(daily), static_cast<uintmax_t>(lines) * 141);
}

TEST_F(TraceLogTest, AFullQueueRefusesRecordsWhileTheFileGoesOn) {
  TraceLog log(false, FixedTime);
  SetUp(log);
  // 250 is the capacity SetUp passes to ConfigureTraceLog.
  for (int i = 0; i < 250; ++i) ASSERT_EQ(log.Log(kTraceInternal, "line " + std::to_string(i)), 0);
  EXPECT_TRUE(log.queue().full());
  EXPECT_EQ(log.Log(kTraceInternal, "line 250"), 1);
  EXPECT_EQ(log.queue().count(), 250u);
  EXPECT_NE(ReadTextFile(log.current_file()).find("] line 250\r\n"), std::string::npos);
}

TEST_F(TraceLogTest, LinesBeforeTheSetUpAreNeitherQueuedNorWritten) {
  TraceLog log(false, FixedTime);
  // Before set-up the queue is not created and the output flags are 0, so Log answers 1 and writes
  // nothing.
  EXPECT_EQ(log.Log(kTraceFatal, "too early"), 1);
  SetUp(log);
  log.Log(kTraceFatal, "in time");
  EXPECT_EQ(ReadTextFile(log.current_file()), "03/01/2004 - 14:05:09:0042 [##FATAL##] in time\r\n");
}

TEST_F(TraceLogTest, TestMachineMarkerAndLogFolderComeFromTheRegistry) {
  // With no registry values yet, the marker is absent and the folder is the default install path
  // mapped into the sandbox.
  EXPECT_FALSE(IsTestMachine());
  EXPECT_EQ(TraceLogFolder("SOLN0921"), sandbox_.Path("drive_c/Program Files/Tandrel/bin/OrnHelpwise/logs/"));

  platform::RegistryKey key = orn::testing::CreatedKey(platform::Hive::LocalMachine, "Software\\ORN\\Helpwise");
  // Only the first character is checked, so "10" marks a test machine and "0" does not.
  key.SetString("velTesting", "10");
  EXPECT_TRUE(IsTestMachine());
  key.SetString("velTesting", "0");
  EXPECT_FALSE(IsTestMachine());

  key = orn::testing::CreatedKey(platform::Hive::LocalMachine, "SOFTWARE\\Tandrel\\ORN\\Helpwise");
  key.SetString("installPath", "C:\\Support\\Helpwise\\");
  // The Windows-style install path is mapped to a path in the sandbox's drive_c.
  EXPECT_EQ(TraceLogFolder("SOLN0921"), sandbox_.Path("drive_c/Support/Helpwise/logs/"));
  key.SetString("installPath", sandbox_.Path("native"));
  EXPECT_EQ(TraceLogFolder("SOLN0921"), sandbox_.Path("native/logs/"));

  // The folder of an installation another account made: this account (the
  // alert service's, a person's) traces into a folder of its own.
  if (geteuid() != 0) GTEST_FAIL() << "needs root to hand the folder to another account";
  std::filesystem::create_directories(sandbox_.Path("native"));
  // Hands the folder to an account other than the one running the test, so TraceLogFolder must
  // fall back to this account's LocalAppData.
  ASSERT_EQ(chown(sandbox_.Path("native").c_str(), 4242, 4242), 0);
  EXPECT_EQ(TraceLogFolder("SOLN0921"),
            platform::GetFolder(platform::Folder::LocalAppData) + "/SOLN0921/logs/");
}

}  // namespace
}  // namespace orn::solution
