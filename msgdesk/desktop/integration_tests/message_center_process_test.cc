// The start-up of msgdesk with real processes: a first instance and later
// starts that pass their requests on to it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "msgdesk/shell/activity_log.h"
#include "msgdesk/shell/main_window_state.h"
#include "msgdesk/shell/tests/shell_test_support.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/testing/patience.h"
#include "platform/testing/sandbox.h"

namespace orn::shell {
namespace {

namespace fs = std::filesystem;
using test_support::AutostartValue;
using test_support::ReadFileOrEmpty;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Under a sanitizer the window (its viewer's browser above all) starts and
// ends several times more slowly.
constexpr auto kPatience = testing::Patience(seconds(8));

std::string Quoted(const std::string& text) { return "'" + text + "'"; }



class MessageCenterProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(program_)) << program_;
    // The window needs no screen here; its viewer's browser refuses to run
    // as root unless its sandbox is off.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    fs::create_directories(outputs_);
  }
  void TearDown() override {
    // A failed test may leave an instance running; it must not outlive it.
    for (int id : started_) {
      if (HasFailure()) platform::StartCommandLine("kill -KILL " + std::to_string(id) + " 2>/dev/null");
    }
    fs::remove_all(outputs_);
  }

  // Starts msgdesk with the switch text, its output and errors going to the
  // file `name` of the outputs folder (outside the sandbox's tree).
  platform::Process Start(const std::string& switch_text, const std::string& name) {
    const std::string command = "exec " + Quoted(program_) + " " + switch_text + " >" +
                                Quoted(Output(name)) + " 2>&1";
    platform::LaunchResult started = platform::StartCommandLine(command);
    EXPECT_TRUE(started.ok()) << command;
    started_.push_back(started.process.id());
    return std::move(started.process);
  }

  // Runs a later start to its end; answers its exit status (-1: hung).
  int RunLater(const std::string& switch_text, const std::string& name) {
    platform::Process later = Start(switch_text, name);
    if (!later.WaitForExit(kPatience)) return -1;
    return later.exit_code().value_or(-2);
  }

  std::string Output(const std::string& name) const { return platform::JoinPath(outputs_, name); }

  // Waits until the output file holds the text.
  bool WaitForOutput(const std::string& name, const std::string& text,
                     std::chrono::milliseconds patience = kPatience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (ReadFileOrEmpty(Output(name)).find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(milliseconds(20));
    }
    return true;
  }

  void Signal(const platform::Process& process, const char* signal) {
    platform::Process kill = platform::StartCommandLine("kill -" + std::string(signal) + " " +
                                                        std::to_string(process.id()))
                                 .process;
    ASSERT_TRUE(kill.WaitForExit(kPatience));
  }

  void SwitchLoggingOn() {
    const std::string folder = platform::MessageFolderPath();
    ASSERT_TRUE(platform::CreateFolders(folder).ok());
    ASSERT_TRUE(platform::WriteFileAtomically(platform::JoinPath(folder, "messages.ini"),
                                              "[ORN]\r\nlog=yes\r\n")
                    .ok());
  }

  testing::Sandbox sandbox_;
  std::string program_ = platform::JoinPath(testing::BinDir(), "msgdesk");
  std::string outputs_ = sandbox_.root() + "-outputs";
  std::vector<int> started_;
};

constexpr const char* kStartedHidden = "msgdesk: started; the window waits hidden in the tray";
constexpr const char* kStartedViewer = "msgdesk: started; the window opens the message viewer";

TEST_F(MessageCenterProcessTest, FirstInstanceAnswersTheRequestsOfLaterStarts) {
  SwitchLoggingOn();
  platform::Process first = Start("", "first");
  ASSERT_TRUE(WaitForOutput("first", kStartedHidden)) << ReadFileOrEmpty(Output("first"));
  EXPECT_EQ(AutostartValue(), fs::canonical(program_).string());

  constexpr const char* kPopNow = "msgdesk: pop-now request: the window checks for new messages now\n";
  EXPECT_EQ(RunLater("/popnow", "popnow1"), 0);
  ASSERT_TRUE(WaitForOutput("first", kPopNow));
  EXPECT_EQ(RunLater("-PopNow", "popnow2"), 0);
  ASSERT_TRUE(WaitForOutput("first", std::string(kPopNow) + kPopNow));
  EXPECT_EQ(RunLater("View", "view"), 0);
  ASSERT_TRUE(WaitForOutput("first", "msgdesk: message viewer shows 0 message(s): "));
  // A browser starting on a busy machine may take long.
  ASSERT_TRUE(WaitForOutput("first", "msgdesk: the viewer shows file://", seconds(120)));
  EXPECT_EQ(RunLater("", "plain"), 0);  // no switch: ends silently
  EXPECT_EQ(RunLater("/view /popnow", "two"), 0);  // not a switch: as a plain start

  EXPECT_EQ(RunLater("\\exit", "exit"), 0);
  ASSERT_TRUE(first.WaitForExit(kPatience));
  EXPECT_EQ(first.exit_code(), 0) << ReadFileOrEmpty(Output("first"));

  for (const char* later : {"popnow1", "popnow2", "view", "plain", "exit"}) {
    EXPECT_EQ(ReadFileOrEmpty(Output(later)), "") << later;
  }
  EXPECT_NE(ReadFileOrEmpty(Output("two")).find("unknown switch \"/view /popnow\""), std::string::npos);
  const std::string output = ReadFileOrEmpty(Output("first"));
  EXPECT_EQ(output.find("message viewer shows", output.find("message viewer shows") + 1), std::string::npos)
      << "one view request only: " << output;
  EXPECT_NE(output.find("msgdesk: exit request: the window ends"), std::string::npos) << output;
  EXPECT_EQ(output.find(std::string(kPopNow) + kPopNow + kPopNow), std::string::npos) << output;

  EXPECT_EQ(AutostartValue(), "(none)");
  const std::string log = ReadFileOrEmpty(ActivityLogPath());
  // The banners frame the run; the viewer's refresh logged its counts between them.
  EXPECT_TRUE(std::regex_match(log, std::regex("\r\n########## --- Started Program [-0-9,:]+ --- ##########\r\n"
                                               "(?:[-0-9,:]+ - [^\r\n]*\r\n)*"
                                               "########## --- Exited Program [-0-9,:]+ --- ##########\r\n")))
      << log;
  EXPECT_NE(log.find(" - 0 - messages total\r\n"), std::string::npos) << log;
}

TEST_F(MessageCenterProcessTest, ExitWithNothingRunningCreatesNothing) {
  EXPECT_EQ(RunLater("exit", "exit"), 0);
  EXPECT_EQ(ReadFileOrEmpty(Output("exit")), "");
  EXPECT_TRUE(fs::is_empty(sandbox_.root())) << "no folder, lock, log or registry store";
}

// Starts as first instance that the system then asks to end: the switch
// decides how the window starts; the signal ends the session's program
// without the shutdown steps, so the autostart entry stays.
TEST_F(MessageCenterProcessTest, FirstStartSwitchesAndTermination) {
  struct Case {
    std::string switch_text;
    std::string start_line;
    std::string warning;
    const char* signal;
  };
  const Case cases[] = {
      {"/VIEW", kStartedViewer, "", "TERM"},
      {"-popnow", kStartedHidden, "", "HUP"},  // nobody hears the pop-now; starts normally
      {"refresh", kStartedHidden, "msgdesk: unknown switch \"refresh\" ignored; starting normally", "TERM"},
  };
  int run = 0;
  for (const Case& c : cases) {
    const std::string name = "first" + std::to_string(++run);
    platform::Process first = Start(c.switch_text, name);
    ASSERT_TRUE(WaitForOutput(name, c.start_line)) << c.switch_text << ": " << ReadFileOrEmpty(Output(name));
    EXPECT_NE(AutostartValue(), "(none)") << c.switch_text;
    Signal(first, c.signal);
    ASSERT_TRUE(first.WaitForExit(kPatience)) << c.switch_text;
    const std::string output = ReadFileOrEmpty(Output(name));
    EXPECT_NE(output.find("msgdesk: asked by the system to end"), std::string::npos) << output;
    EXPECT_EQ(output.find("pop-now request"), std::string::npos) << output;
    if (!c.warning.empty()) {
      EXPECT_NE(output.find(c.warning), std::string::npos) << output;
    }
    EXPECT_EQ(AutostartValue(), fs::canonical(program_).string()) << c.switch_text;
  }
}

// The display going away ends the session's program too: the autostart
// entry stays for the next logon.
TEST_F(MessageCenterProcessTest, LostDisplayKeepsTheAutostartEntry) {
  const std::string server = platform::FindProgram("Xvfb");
  if (server.empty()) GTEST_SKIP() << "no Xvfb (scripts/setup.sh installs it)";
  // The server picks a free display itself and names it when it is ready.
  const std::string number_file = Output("display");
  platform::Process display = platform::StartCommandLine("exec " + Quoted(server) +
                                                         " -displayfd 3 -nolisten tcp -screen 0 640x480x24 3>" +
                                                         Quoted(number_file) + " 2>/dev/null")
                                  .process;
  started_.push_back(display.id());
  ASSERT_TRUE(WaitForOutput("display", "\n")) << "Xvfb did not start";
  const std::string number = ReadFileOrEmpty(number_file);
  setenv("DISPLAY", (":" + number.substr(0, number.find('\n'))).c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  unsetenv("WAYLAND_DISPLAY");

  platform::Process first = Start("", "first");
  ASSERT_TRUE(WaitForOutput("first", kStartedHidden)) << ReadFileOrEmpty(Output("first"));
  Signal(display, "TERM");
  ASSERT_TRUE(display.WaitForExit(kPatience));
  ASSERT_TRUE(first.WaitForExit(kPatience)) << ReadFileOrEmpty(Output("first"));
  EXPECT_EQ(AutostartValue(), fs::canonical(program_).string());
  unsetenv("DISPLAY");
}

TEST_F(MessageCenterProcessTest, CrashedInstanceDoesNotBlockTheNextOne) {
  platform::Process crashed = Start("", "crashed");
  ASSERT_TRUE(WaitForOutput("crashed", kStartedHidden));
  Signal(crashed, "KILL");
  ASSERT_TRUE(crashed.WaitForExit(kPatience));

  platform::Process next = Start("", "next");
  ASSERT_TRUE(WaitForOutput("next", kStartedHidden)) << ReadFileOrEmpty(Output("next"));
  EXPECT_EQ(RunLater("view", "view"), 0);
  EXPECT_TRUE(WaitForOutput("next", "message viewer shows"));
  EXPECT_EQ(RunLater("exit", "exit"), 0);
  EXPECT_TRUE(next.WaitForExit(kPatience));
}

}  // namespace
}  // namespace orn::shell
