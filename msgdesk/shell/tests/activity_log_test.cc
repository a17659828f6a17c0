#include "msgdesk/shell/activity_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/testing/other_account.h"
#include "platform/testing/registry_values.h"
#include "platform/testing/sandbox.h"

namespace orn::shell {
namespace {

namespace fs = std::filesystem;

const char kStamp[] = R"(\d{2}-\d{2}-\d{4},\d{2}:\d{2}:\d{2})";

std::string ReadFile(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(platform::ReadWholeFile(path, &bytes).ok()) << path;
  return bytes;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  ASSERT_TRUE(platform::WriteFileAtomically(path, bytes).ok()) << path;
}

void AppendFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

// The log's size limit written out plainly: count "\n" from the second byte
// on; above 5000 lines (hits + 1) everything up to and including the 500th
// hit goes.
std::string ReferenceTrim(const std::string& content) {
  size_t hits = 0;
  for (size_t at = content.find('\n', 1); at != std::string::npos; at = content.find('\n', at + 1)) {
    ++hits;
  }
  if (hits + 1 <= 5000) return content;
  size_t at = 0;
  size_t from = 1;
  for (int i = 0; i < 500; ++i) {
    at = content.find('\n', from);
    from = at + 1;
  }
  return content.substr(at + 1);
}

// "prefix" followed by numbered lines "line 1\r\n" .. "line count\r\n".
std::string NumberedLines(const std::string& prefix, int count) {
  std::string text = prefix;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

bool EndsWithMatch(const std::string& text, size_t from, const std::string& pattern) {
  return from <= text.size() && std::regex_match(text.substr(from), std::regex(pattern));
}

class ActivityLogTest : public ::testing::Test {
 protected:
  testing::Sandbox sandbox_;
  std::string log_ = ActivityLogPath();
};

TEST_F(ActivityLogTest, LinesAndBannersHaveTheirFormats) {
  EXPECT_EQ(log_, platform::JoinPath(platform::MessageFolderPath(), "log.dat"));
  EXPECT_TRUE(fs::is_directory(platform::MessageFolderPath()));
  EXPECT_FALSE(fs::exists(log_));

  LogStarted();
  LogLine("Enabling bubble");
  LogExited();
  LogStarted();
  const std::string start = std::string(R"(\r\n########## --- Started Program )") + kStamp +
                            R"( --- ##########\r\n)";
  const std::string line = std::string(kStamp) + R"( - Enabling bubble\r\n)";
  const std::string exit = std::string(R"(########## --- Exited Program )") + kStamp +
                           R"( --- ##########\r\n)";
  // Runs are separated by the blank line that opens the start banner.
  EXPECT_TRUE(std::regex_match(ReadFile(log_), std::regex(start + line + exit + start)))
      << ReadFile(log_);
}

TEST_F(ActivityLogTest, EmptyLogGetsTheLineAppended) {
  WriteFile(log_, "");
  LogLine("idle time is 3");
  EXPECT_TRUE(EndsWithMatch(ReadFile(log_), 0, std::string(kStamp) + R"( - idle time is 3\r\n)"));
}

TEST_F(ActivityLogTest, TrimsAtTheLimitCountingFromTheSecondByte) {
  struct Case {
    const char* name;
    std::string content;
    std::string kept_start;  // what the log starts with afterwards
  };
  const Case cases[] = {
      {"5000 breaks: the oldest 500 lines go", NumberedLines("", 5000), "line 501\r\n"},
      {"4999 breaks: kept", NumberedLines("", 4999), "line 1\r\n"},
      // A break at the first byte is not counted: 5000 breaks, 4999 counted.
      {"break at offset 0 not counted", NumberedLines("\n", 4999), "\nline 1\r\n"},
      // The start banner's CR LF puts its break at offset 1, which counts.
      {"break at offset 1 counted", NumberedLines("\r\n", 4999), "line 500\r\n"},
  };
  for (const Case& c : cases) {
    WriteFile(log_, c.content);
    LogLine("after");
    const std::string log = ReadFile(log_);
    EXPECT_EQ(log.substr(0, c.kept_start.size()), c.kept_start) << c.name;
    EXPECT_EQ(log, ReferenceTrim(c.content) + log.substr(log.size() - 29)) << c.name;
    EXPECT_TRUE(EndsWithMatch(log, log.size() - 29, std::string(kStamp) + R"( - after\r\n)")) << c.name;
  }
}

// Many calls across the limit, twice, with banners and writes from outside
// mixed in: after every call the log holds exactly what the plain algorithm
// (recount the whole file before every line) leaves.
TEST_F(ActivityLogTest, KeepsTheResultOfRecountingBeforeEveryLine) {
  std::string expected = NumberedLines("\r\n", 4990);
  WriteFile(log_, expected);
  const std::string line_pattern = std::string(kStamp) + R"( - event \d+\r\n)";
  const std::string banner_pattern = std::string(R"((\r\n)?########## --- (Started|Exited) Program )") +
                                     kStamp + R"( --- ##########\r\n)";
  int trims = 0;
  for (int i = 0; i < 1200; ++i) {
    if (i % 150 == 149) {
      // Someone else appends or replaces the file between two calls.
      if (i % 300 == 299) {
        expected = NumberedLines("", 5000);
        WriteFile(log_, expected);
      } else {
        AppendFile(log_, "from outside\n");
        expected += "from outside\n";
      }
    }
    if (i % 97 == 0) {
      (i % 2 == 0) ? LogStarted() : LogExited();
      const std::string log = ReadFile(log_);
      ASSERT_EQ(log.substr(0, expected.size()), expected) << "banner at " << i;
      ASSERT_TRUE(EndsWithMatch(log, expected.size(), banner_pattern)) << "banner at " << i;
      expected = log;
    }
    const std::string trimmed = ReferenceTrim(expected);
    if (trimmed.size() != expected.size()) ++trims;
    LogLine("event " + std::to_string(i));
    const std::string log = ReadFile(log_);
    ASSERT_EQ(log.substr(0, trimmed.size()), trimmed) << "call " << i;
    ASSERT_TRUE(EndsWithMatch(log, trimmed.size(), line_pattern)) << "call " << i;
    expected = log;
  }
  EXPECT_GE(trims, 4);  // the sequence did cross the limit, repeatedly
}

TEST_F(ActivityLogTest, MakesItsFolderAgainWhenItHasGone) {
  LogLine("before");
  fs::remove_all(platform::MessageFolderPath());
  LogLine("after");
  EXPECT_TRUE(std::regex_match(ReadFile(log_), std::regex(std::string(kStamp) + R"( - after\r\n)")))
      << ReadFile(log_);
}

TEST_F(ActivityLogTest, UnwritableFolderDropsLinesSilently) {
  // A file where the folder "ORN" belongs: neither folder nor log can be made.
  const std::string common = platform::GetFolder(platform::Folder::CommonAppData);
  fs::remove_all(platform::JoinPath(common, "ORN"));
  WriteFile(platform::JoinPath(common, "ORN"), "not a folder");
  LogStarted();
  LogLine("lost");
  LogExited();
  EXPECT_FALSE(fs::exists(ActivityLogPath()));
  EXPECT_EQ(ReadFile(platform::JoinPath(common, "ORN")), "not a folder");
}

// The log lies in the shared message folder: what another account plants at
// its name never receives a line (a link to another person's shell start-up
// file, a second name of it), a named pipe costs no wait, and a regular
// file that another member started is appended to as the log.
TEST_F(ActivityLogTest, LinesNeverReachThroughWhatAnotherAccountPlantsAtTheLog) {
  const std::string why_not = testing::WhyNotAsOtherAccount();
  ASSERT_TRUE(why_not.empty()) << why_not;
  const std::string victim = sandbox_.Path("victim");
  WriteFile(victim, "victim");
  const fs::path folder = fs::path(log_).parent_path();
  testing::MakeSharedFolder(folder.parent_path().string(), folder.filename().string());
  for (fs::path above = folder.parent_path(); above.string().size() > sandbox_.root().size();
       above = above.parent_path()) {
    fs::permissions(above, fs::perms(0755));
  }
  fs::permissions(sandbox_.root(), fs::perms(0755));
  using testing::HostileForm;
  for (HostileForm form : {HostileForm::SymbolicLink, HostileForm::HardLink, HostileForm::NamedPipe,
                           HostileForm::Folder, HostileForm::OtherAccountsFile}) {
    SCOPED_TRACE(ToString(form));
    fs::remove_all(log_);
    ASSERT_TRUE(testing::PlantHostileForm(form, log_, victim));
    LogStarted();
    LogLine("$(touch${IFS}X).xml");
    EXPECT_EQ(ReadFile(victim), "victim");
    if (form == HostileForm::OtherAccountsFile) {
      EXPECT_TRUE(EndsWithMatch(ReadFile(log_), 6, std::string(R"(\r\n#+ --- Started Program .* --- #+\r\n)") +
                                                       kStamp + R"( - \$\(touch\$\{IFS\}X\)\.xml\r\n)"))
          << ReadFile(log_);
    }
  }
}

TEST(ActivityLogPathTest, FollowsTheCommonAppDataOfTheShellFolderTable) {
  testing::Sandbox sandbox;
  const std::string fallback =
      platform::JoinPath(platform::GetFolder(platform::Folder::CommonAppData), "ORN/Messages/log.dat");
  // An absolute folder of the given length in the sandbox.
  auto folder_of_length = [&](size_t length) {
    std::string folder = sandbox.Path(std::string(200, 'a') + "/" + std::string(200, 'b')) + "/";
    return folder + std::string(length - folder.size(), 'c');
  };
  struct Case {
    std::string value;
    std::string expected;
  };
  const Case cases[] = {
      {sandbox.Path("All Users"), sandbox.Path("All Users/ORN/Messages/log.dat")},
      {"C:\\Shared Data", platform::MapDrivePath("C:\\Shared Data") + "/ORN/Messages/log.dat"},
      // With its terminating zero a value must fit 512 bytes.
      {folder_of_length(511), folder_of_length(511) + "/ORN/Messages/log.dat"},
      {folder_of_length(512), fallback},
      {"", fallback},
  };
  platform::RegistryKey key = orn::testing::CreatedKey(platform::Hive::LocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders");
  for (const Case& c : cases) {
    ASSERT_EQ(key.SetString("Common AppData", c.value), platform::RegStatus::Ok);
    EXPECT_EQ(ActivityLogPath(), c.expected) << c.value;
    EXPECT_TRUE(fs::is_directory(fs::path(c.expected).parent_path())) << c.value;
  }
}

TEST(LoggingSwitchTest, OnlyLogYesInAnyCaseSwitchesItOn) {
  testing::Sandbox sandbox;
  const std::string ini = sandbox.Path("messages.ini");
  struct Case {
    const char* content;  // nullptr: no file
    bool on;
  };
  const Case cases[] = {
      {nullptr, false},
      {"[ORN]\r\nlog=yes\r\n", true},
      {"[ORN]\r\nlog=YES\r\n", true},
      {"[orn]\r\nLog = Yes\r\n", true},
      {"[ORN]\r\nlog=no\r\n", false},
      {"[ORN]\r\nlog=yes please\r\n", false},
      {"[ORN]\r\nlog=\r\n", false},
      {"[ORN]\r\nlogging=yes\r\n", false},
      {"[Other]\r\nlog=yes\r\n", false},
  };
  for (const Case& c : cases) {
    fs::remove(ini);
    if (c.content) WriteFile(ini, c.content);
    EXPECT_EQ(ReadLoggingEnabled(ini), c.on) << (c.content ? c.content : "(no file)");
  }
}

}  // namespace
}  // namespace orn::shell
