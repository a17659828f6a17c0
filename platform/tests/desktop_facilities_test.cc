// The platform's facilities for desktop programs: the channel to a helper
// program, the autostart entry, and who may change the machine's settings.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/autostart.h"
#include "platform/files.h"
#include "platform/message_channel.h"
#include "platform/process.h"
#include "platform/testing/sandbox.h"
#include "platform/wait_readable.h"

namespace orn::platform {
namespace {

using namespace std::chrono_literals;

TEST(MessageChannelTest, AHelperGetsItsEndAsDescriptorThree) {
  ChannelPair pair = CreateChannelPair();
  ASSERT_TRUE(pair.parent.IsOpen());
  LaunchOptions options;
  options.channel_descriptor = pair.child.fd();
  // The helper answers two packets on descriptor 3, reads one, and ends. Its end
  // does not block, so the packet it reads is queued before it starts.
  EXPECT_TRUE(pair.parent.Send("12345"));
  LaunchResult helper = StartProgram(
      "/bin/sh", {"-c", "printf first >&3; printf 'sec\\0nd' >&3; head -c 5 <&3 >/dev/null"}, options);
  ASSERT_TRUE(helper.ok());
  pair.child.Close();

  std::vector<std::string> received;
  const int fds[] = {pair.parent.fd()};
  while (received.size() < 2 && WaitForReadable(fds, 10000ms) == 0) {
    for (std::string& packet : pair.parent.Receive()) received.push_back(std::move(packet));
  }
  EXPECT_EQ(received, (std::vector<std::string>{"first", std::string("sec\0nd", 6)}));
  EXPECT_TRUE(helper.process.WaitForExit(10s));
  // Once the helper has gone, the channel says so and closes.
  while (pair.parent.IsOpen() && WaitForReadable(fds, 10000ms) == 0) (void)pair.parent.Receive();
  EXPECT_TRUE(pair.parent.peer_gone());
  EXPECT_FALSE(pair.parent.Send("late"));
  EXPECT_FALSE(pair.parent.Send(std::string(kMaxChannelMessage + 1, 'x')));
}

TEST(MessageChannelTest, ProgramsStartedWithoutAChannelGetNone) {
  ChannelPair pair = CreateChannelPair();
  LaunchResult helper = StartProgram("/bin/sh", {"-c", "test -e /proc/self/fd/3 && exit 1; exit 0"});
  ASSERT_TRUE(helper.ok());
  ASSERT_TRUE(helper.process.WaitForExit(10s));
  EXPECT_EQ(helper.process.exit_code(), 0);
}

TEST(AutostartTest, EntryStartsTheProgramAndGoesAgain) {
  testing::Sandbox sandbox;
  const struct {
    const char* path;
    const char* exec;
  } cases[] = {
      {"/opt/orn/bin/msgdesk", "Exec=\"/opt/orn/bin/msgdesk\"\n"},
      {"/opt/my apps/100%/msg$desk", "Exec=\"/opt/my apps/100%%/msg\\\\$desk\"\n"},
      {"/opt/a\"b\\c", "Exec=\"/opt/a\\\\\"b\\\\\\\\c\"\n"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteAutostartEntry("msgdesk", "Message Center", c.path)) << c.path;
    std::string entry;
    ASSERT_TRUE(ReadWholeFile(AutostartEntryPath("msgdesk"), &entry).ok());
    EXPECT_EQ(entry.rfind("[Desktop Entry]\nType=Application\nName=Message Center\n", 0), 0u) << entry;
    EXPECT_NE(entry.find(c.exec), std::string::npos) << entry;
  }
  EXPECT_EQ(AutostartEntryPath("msgdesk"), sandbox.Path("autostart/msgdesk.desktop"));
  EXPECT_FALSE(WriteAutostartEntry("msgdesk", "Message Center", "/opt/x\nExec=/bin/evil"));
  DeleteAutostartEntry("msgdesk");
  EXPECT_FALSE(std::filesystem::exists(AutostartEntryPath("msgdesk")));
  DeleteAutostartEntry("msgdesk");  // a missing entry is no error
}

// The entry names the command as installed (the link along PATH rather than
// the file it leads to) and the icon.
TEST(AutostartTest, EntryRunsTheInstalledCommandWithTheIcon) {
  testing::Sandbox sandbox;
  const std::string program = sandbox.Path("lib/orn/msgdesk");
  std::filesystem::create_directories(sandbox.Path("lib/orn"));
  std::filesystem::create_directories(sandbox.Path("bin"));
  ASSERT_TRUE(WriteFileAtomically(program, "#!/bin/sh\n").ok());
  std::filesystem::create_symlink(program, sandbox.Path("bin/msgdesk"));
  const std::string path_before = std::getenv("PATH");
  setenv("PATH", ("/nonexistent:relative:" + sandbox.Path("bin") + ":" + path_before).c_str(), 1);
  ASSERT_TRUE(WriteAutostartEntry("msgdesk", "Message Center", program, "msgdesk"));
  setenv("PATH", path_before.c_str(), 1);
  std::string entry;
  ASSERT_TRUE(ReadWholeFile(AutostartEntryPath("msgdesk"), &entry).ok());
  EXPECT_NE(entry.find("Exec=\"" + sandbox.Path("bin/msgdesk") + "\"\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("Icon=msgdesk\n"), std::string::npos) << entry;

  // Not along PATH: the program's own path.
  ASSERT_TRUE(WriteAutostartEntry("msgdesk", "Message Center", program, "msgdesk"));
  ASSERT_TRUE(ReadWholeFile(AutostartEntryPath("msgdesk"), &entry).ok());
  EXPECT_NE(entry.find("Exec=\"" + program + "\"\n"), std::string::npos) << entry;
}

// An entry the person disabled is neither rewritten at a start nor removed
// at an exit; one merely edited is.
TEST(AutostartTest, AnEntryThePersonDisabledIsLeftAlone) {
  testing::Sandbox sandbox;
  const struct {
    const char* lines;
    bool disabled;
  } cases[] = {
      {"Hidden=true\n", true},
      {"Hidden = True\r\n", true},
      {"X-GNOME-Autostart-enabled=false\n", true},
      {"Hidden=false\nX-GNOME-Autostart-enabled=true\n", false},
      {"[Other Group]\nHidden=true\n", false},
  };
  for (const auto& c : cases) {
    const std::string person = std::string("[Desktop Entry]\nType=Application\nName=Mine\nExec=msgdesk\n") + c.lines;
    std::filesystem::create_directories(sandbox.Path("autostart"));
    ASSERT_TRUE(WriteFileAtomically(AutostartEntryPath("msgdesk"), person).ok());
    EXPECT_EQ(AutostartEntryDisabled("msgdesk"), c.disabled) << c.lines;
    ASSERT_TRUE(WriteAutostartEntry("msgdesk", "Message Center", "/opt/orn/msgdesk", "msgdesk")) << c.lines;
    std::string entry;
    ASSERT_TRUE(ReadWholeFile(AutostartEntryPath("msgdesk"), &entry).ok());
    EXPECT_EQ(entry == person, c.disabled) << c.lines << entry;
    DeleteAutostartEntry("msgdesk");
    EXPECT_EQ(std::filesystem::exists(AutostartEntryPath("msgdesk")), c.disabled) << c.lines;
  }
}

}  // namespace
}  // namespace orn::platform
