/*
 * Checks that MainWindowState's Initialise creates the message folder and its Read subfolder,
 * points messages_ini at that folder's messages.ini and records the program path as the autostart
 * value, and that ShutDown clears the value again. Logging follows the log key of messages.ini:
 * without it no activity log file appears at all, and with log=YES the log holds a start banner
 * and an exit banner.
 */
#include "msgdesk/shell/main_window_state.h"
#include "msgdesk/shell/tests/shell_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "msgdesk/shell/activity_log.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/testing/sandbox.h"

namespace orn::shell {
namespace {

namespace fs = std::filesystem;
using test_support::AutostartValue;


// Creates the message folder first, then writes messages.ini into it; ASSERT_TRUE in a void helper
// returns only from the helper, so a failure here does not stop the calling test.
void WriteMessagesIni(const std::string& content) {
  ASSERT_TRUE(platform::CreateFolders(platform::MessageFolderPath()).ok());
  ASSERT_TRUE(platform::WriteFileAtomically(
                  platform::JoinPath(platform::MessageFolderPath(), "messages.ini"), content)
                  .ok());
}

TEST(MainWindowStateTest, InitialiseAndShutDownWithoutLogging) {
  testing::Sandbox sandbox;
  MainWindowState state;
  state.Initialise("/opt/orn/bin/msgdesk");
  EXPECT_FALSE(state.logging_enabled());
  EXPECT_TRUE(fs::is_directory(platform::MessageFolderPath()));
  EXPECT_TRUE(fs::is_directory(platform::JoinPath(platform::MessageFolderPath(), "Read")));
  EXPECT_EQ(state.messages_ini(), platform::JoinPath(platform::MessageFolderPath(), "messages.ini"));
  EXPECT_EQ(AutostartValue(), "/opt/orn/bin/msgdesk");

  state.ShutDown();
  EXPECT_EQ(AutostartValue(), "(none)");
  EXPECT_FALSE(fs::exists(ActivityLogPath()));  // logging off: no file at all
}

TEST(MainWindowStateTest, LogYesWritesBothBanners) {
  testing::Sandbox sandbox;
  WriteMessagesIni("[ORN]\r\nlog=YES\r\n");
  MainWindowState state;
  state.Initialise("/opt/orn/bin/msgdesk");
  EXPECT_TRUE(state.logging_enabled());
  state.ShutDown();
  std::string log;
  ASSERT_TRUE(platform::ReadWholeFile(ActivityLogPath(), &log).ok());
  // The log must begin with CRLF before the start banner, and each banner's date and time match
  // any run of digits, dashes, commas and colons, so the check does not depend on the clock.
  EXPECT_TRUE(std::regex_match(log, std::regex("\r\n########## --- Started Program [-0-9,:]+ --- ##########\r\n"
                                               "########## --- Exited Program [-0-9,:]+ --- ##########\r\n")))
      << log;
}

}  // namespace
}  // namespace orn::shell
