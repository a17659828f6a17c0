// The solution end to end, with its real programs, laid out as installed
// (the solution's folder below Program Files a link to where its files
// lie): SOLN0921 -install sets up the alert service's record and the alert,
// the alert service fires the alert, the solution delivers its message with
// the disk's use into the Message Center's folder, where the store counts
// it as new and the page shows it, its launch link starting the helper it
// names; then SOLN0921 -uninstall stops the alert. The programs run without
// a display, as under a service: nothing waits for a person.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "msgdesk/store/message_store.h"
#include "msgdesk/viewer/message_viewer.h"
#include "msgdesk/viewer/navigation_filter.h"
#include "platform/components.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/service_control.h"
#include "platform/testing/built_program.h"
#include "platform/testing/loopback_server.h"
#include "platform/testing/registry_values.h"
#include "platform/testing/sandbox.h"
#include "platform/xml_document.h"
#include "solution/alert_service/alert_definitions.h"

namespace orn::solution {
namespace {

using orn::testing::ReadTextFile;

namespace fs = std::filesystem;
using orn::testing::BinDir;

constexpr const char* kAlert = "HDD Alert 0921";

using orn::testing::SetMachineString;

template <class Condition>
bool WaitFor(Condition condition, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

bool AlertRunning() {
  std::vector<alerts::AlertDefinition> alerts = alerts::ReadAlertDefinitions();
  return !alerts.empty() && alerts.front().running;
}

// An address as the browser reports the link: the page's escapes undone,
// blanks percent-encoded.
std::string BrowserAddress(std::string href) {
  for (size_t at = href.find("&amp;"); at != std::string::npos; at = href.find("&amp;", at + 1)) href.erase(at + 1, 4);
  for (size_t at = href.find(' '); at != std::string::npos; at = href.find(' ', at)) href.replace(at, 1, "%20");
  return href;
}

// A display number that no X server uses here.
std::string DisplayNobodyServes() {
  for (int number = 4000; number < 5000; ++number) {
    const std::string name = std::to_string(number);
    if (!fs::exists("/tmp/.X11-unix/X" + name) && !fs::exists("/tmp/.X" + name + "-lock")) return ":" + name;
  }
  return ":4999";
}

class SolutionEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // No display: the programs run as they do under the service.
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(variable);
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "";
    setenv("PATH", (BinDir() + ":" + saved_path_).c_str(), 1);  // where ornreg lives

    // As installed: the solution's files in a folder of their own, which
    // the Program Files folder links to, as the helper's folder.
    const std::string installed = sandbox_.Path("lib/SOLN0921/");
    fs::create_directories(installed);
    for (const char* file : {"SOLN0921", "SOLN0921.en", "SOLN0921.de", "soln0921.reg", "libvelCommon.so",
                             "liborn_platform.so"}) {
      fs::copy_file(BinDir() + "/" + file, installed + file);
    }
    const std::string program_files = platform::GetFolder(platform::Folder::ProgramFiles);
    fs::create_directories(program_files + "/ORN");
    fs::create_directory_symlink(installed, program_files + "/ORN/SOLN0921");
    fs::create_directory_symlink(BinDir() + "/Helpwise", program_files + "/ORN/Helpwise");
    folder_ = program_files + "/ORN/SOLN0921/";
    std::string system = platform::GetFolder(platform::Folder::System);
    fs::create_directories(system);
    // Installed programs carry the shared platform library beside them.
    for (const char* file : {"logman", "liborn_platform.so"}) fs::copy_file(BinDir() + "/" + file, system + "/" + file);
    ASSERT_EQ(Run("ornreg", "import /s '" + BinDir() + "/sysmonlog.reg'"), 0);

    platform::ComResult registered = platform::kFail;
    ASSERT_EQ(platform::CallLibraryEntry(BinDir() + "/libOrnInvo.so", "DllRegisterServer", &registered),
              platform::ComponentStatus::Ok);
    ASSERT_EQ(registered, platform::kOk);
    SetMachineString("SOFTWARE\\ORN\\Invo", "MachineTypeModel", "2373ABC");

    server_.routes().Get("/vel_mtm_all.xml", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("<mtmlist><mt>8143</mt><mt>2373</mt></mtmlist>", "text/xml");
    });
    server_.Start();
    SetMachineString("SOFTWARE\\ORN\\Helpwise\\SOLN0921", "MtmListURL", server_.Url("/vel_mtm_all.xml"));
    // The Message Center is installed, its user taking alerts of every importance.
    platform::RegistryKey opt_in = orn::testing::CreatedKey(platform::Hive::LocalMachine, "Software\\ORN\\Messaging\\OptIn");
    opt_in.SetDword("Alerts", 0x111);
    fs::create_directories(platform::MessageFolderPath());
  }

  void TearDown() override { setenv("PATH", saved_path_.c_str(), 1); }

  int Run(const std::string& program, const std::string& arguments) {
    orn::testing::ProgramOutcome outcome = orn::testing::RunBuiltProgram(program, arguments, sandbox_.Path("out"));
    last_output_ = outcome.output;
    return outcome.status;
  }

  int RunSolution(const std::string& arguments, const std::string& program = {}) {
    std::string command = "'" + (program.empty() ? folder_ + "SOLN0921" : program) + "' " + arguments + " > '" +
                          sandbox_.Path("solution.out") + "' 2>&1";
    int status = std::system(command.c_str());
    last_output_ = ReadTextFile(sandbox_.Path("solution.out"));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  static std::string Delivered() {
    return platform::JoinPath(platform::MessageFolderPath(), "Notification0921-1.xml");
  }
  // The first line of the delivered message's body.
  static std::string DeliveredBody() {
    platform::XmlDocument message = platform::XmlDocument::Load(Delivered());
    const std::string body = message.SelectFirst("message/body").Text();
    return body.substr(0, body.find('\n'));
  }

  orn::testing::Sandbox sandbox_;
  orn::testing::LoopbackServer server_;
  std::string folder_, saved_path_, last_output_;
};

TEST_F(SolutionEndToEndTest, InstalledAlertFiresAndTheMessageCenterCountsTheMessage) {
  ASSERT_EQ(RunSolution("-install"), 0) << last_output_;
  EXPECT_NE(last_output_.find("Result code: 70201000"), std::string::npos) << last_output_;
  ASSERT_TRUE(WaitFor(AlertRunning, std::chrono::seconds(30)));
  {
    platform::ServiceManager manager;
    platform::Service service;
    platform::ServiceConfig config;
    ASSERT_EQ(platform::ServiceManager::Open(&manager), platform::ServiceError::Ok);
    ASSERT_EQ(manager.OpenService("SysmonLog", platform::ServiceAccess::QueryConfig, &service),
              platform::ServiceError::Ok);
    ASSERT_EQ(service.QueryConfig(&config), platform::ServiceError::Ok);
    EXPECT_EQ(config.type, 0x110u);
    EXPECT_EQ(config.account, ".\\LocalSystem");
  }

  // A threshold above any free space: the alert fires at its first sample.
  {
    platform::RegistryKey key;
    ASSERT_EQ(platform::RegistryKey::Open(platform::Hive::LocalMachine,
                                          std::string(alerts::kLogQueriesKey) + "\\" + kAlert,
                                          platform::RegAccess::Write, &key),
              platform::RegStatus::Ok);
    key.SetDword("Threshold", 101);
    key.SetDword("Sample Interval", 2);
  }
  std::string service_output = sandbox_.Path("ornalertd.out");
  std::string command = "exec '" + BinDir() + "/ornalertd' > '" + service_output + "' 2>&1";
  platform::LaunchResult service = platform::StartCommandLine(command, platform::LaunchOptions{});
  ASSERT_TRUE(service.ok());

  bool arrived = WaitFor([&] { return fs::exists(Delivered()); }, std::chrono::seconds(90));
  EXPECT_TRUE(arrived) << ReadTextFile(service_output);
  // The message tells the disk's use: 100 less the free percentage the
  // service passed through the linked folder.
  std::smatch fired;
  const std::string said = ReadTextFile(service_output);
  ASSERT_TRUE(std::regex_search(said, fired, std::regex(" has ([0-9]+)% free \\(under 101%\\): started"))) << said;
  EXPECT_EQ(DeliveredBody(), "Your hard disk drive C: is " + std::to_string(100 - std::stoi(fired[1])) + "% full.")
      << said;

  store::MessageStore store;
  store.ComputeFolders();
  store.ReadPreferences();
  store.ScanNewMessages(false);
  EXPECT_EQ(store.new_count(), 1);
  ASSERT_EQ(store.new_list().size(), 1u);
  EXPECT_EQ(store.new_list().front().title, "Your hard disk drive is nearly full");
  viewer::PageFiles files{BinDir() + "/message_t.html", BinDir() + "/images/", sandbox_.Path("messages.html")};
  texts::InterfaceTexts texts;
  viewer::MessageViewer page(&store, &texts, files);
  ASSERT_TRUE(page.Refresh().has_value());
  const std::string shown = ReadTextFile(files.page_path);
  EXPECT_NE(shown.find("Your hard disk drive is nearly full"), std::string::npos);

  // The launch link, followed as the viewer reports it, starts the helper,
  // which opens the disk-usage tool on the watched drive.
  std::smatch link;
  ASSERT_TRUE(std::regex_search(shown, link, std::regex("href=\"(LAUNCH:[^\"]*)\""))) << shown;
  const std::string tools = sandbox_.Path("tools");
  fs::create_directories(tools);
  std::ofstream(tools + "/baobab") << "#!/bin/sh\necho \"$*\" > '" << sandbox_.Path("baobab.txt") << "'\n";
  fs::permissions(tools + "/baobab", fs::perms::owner_all);
  setenv("PATH", (tools + ":" + saved_path_).c_str(), 1);
  viewer::NavigationFilter filter(viewer::HelpFilePath());
  const viewer::NavigationPlan plan = filter.Filter(BrowserAddress(link[1]));
  ASSERT_EQ(plan.actions.size(), 1u) << viewer::DescribePlan(plan);
  EXPECT_EQ(plan.actions[0].target,
            platform::GetFolder(platform::Folder::ProgramFiles) + "\\ORN\\Helpwise\\upgrade.exe");
  viewer::ExecuteNavigationPlan(plan, nullptr);
  EXPECT_TRUE(WaitFor([&] { return ReadTextFile(sandbox_.Path("baobab.txt")) == "/\n"; }, std::chrono::seconds(30)))
      << ReadTextFile(sandbox_.Path("baobab.txt"));

  // Uninstall stops the alert; the service lets it go.
  EXPECT_EQ(RunSolution("-uninstall"), 0) << last_output_;
  EXPECT_TRUE(WaitFor([] { return !AlertRunning(); }, std::chrono::seconds(30)));
  EXPECT_TRUE(WaitFor([&] { return ReadTextFile(service_output).find("\"HDD Alert 0921\": stopped") != std::string::npos; },
                      std::chrono::seconds(30)))
      << ReadTextFile(service_output);
  kill(service.process.id(), SIGTERM);
  EXPECT_TRUE(service.process.WaitForExit(std::chrono::seconds(30)));
}

// Started through a link to the program or to its folder, with a display
// named that does not answer, the alert still reads its number and
// delivers, as without a display.
TEST_F(SolutionEndToEndTest, AnAlertThroughALinkWithAGoneDisplayDelivers) {
  const std::string linked_program = sandbox_.Path("bin/SOLN0921");
  fs::create_directories(sandbox_.Path("bin"));
  fs::create_symlink(folder_ + "SOLN0921", linked_program);
  setenv("DISPLAY", DisplayNobodyServes().c_str(), 1);
  for (const std::string& program : {folder_ + "SOLN0921", linked_program}) {
    SCOPED_TRACE(program);
    fs::remove(Delivered());
    EXPECT_EQ(RunSolution("12", program), 0) << last_output_;
    EXPECT_NE(last_output_.find("Result code: 70201000"), std::string::npos) << last_output_;
    ASSERT_TRUE(fs::exists(Delivered())) << last_output_;
    EXPECT_EQ(DeliveredBody(), "Your hard disk drive C: is 88% full.");
  }
  unsetenv("DISPLAY");
}

// Without the Message Center, the alert service's run (no display) leaves
// the alert pending; the agent in a person's session on a display starts the
// solution there, and its dialog is the person's.
TEST_F(SolutionEndToEndTest, WithoutTheMessageCenterTheAlertIsShownInThePersonsSession) {
  ASSERT_EQ(RunSolution("-install"), 0) << last_output_;
  ASSERT_EQ(platform::RegistryKey::DeleteTree(platform::Hive::LocalMachine, "Software\\ORN\\Messaging\\OptIn"),
            platform::RegStatus::Ok);
  ASSERT_EQ(RunSolution("12"), 0) << last_output_;
  EXPECT_NE(last_output_.find("Result code: 70201000"), std::string::npos) << last_output_;
  const std::string pending = platform::JoinPath(platform::GetFolder(platform::Folder::CommonAppData),
                                                 "ORN/Alerts/SOLN0921.alert");
  EXPECT_EQ(ReadTextFile(pending), "12\n");

  const std::string shot = orn::testing::OutputDir() + "/alert_dialog_in_session.png";
  fs::remove(shot);
  const std::string session = sandbox_.Path("session.out");
  const std::string command =
      "xvfb-run -a -s '-screen 0 800x600x24' sh -c '"
      "QT_QPA_PLATFORM=xcb \"$0\" --once & agent=$!; "
      "window=$(timeout 60 xdotool search --sync --onlyvisible --name \"Hard disk drive alert\" | head -n1); "
      "sleep 1; import -window root \"$1\"; xdotool key --window \"$window\" Escape; wait $agent' '" +
      BinDir() + "/ornalert-agent' '" + shot + "' > '" + session + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << ReadTextFile(session);
  EXPECT_NE(ReadTextFile(session).find("showing the SOLN0921 alert (12% free)"), std::string::npos) << ReadTextFile(session);
  EXPECT_NE(ReadTextFile(session).find("Result code: 70200001"), std::string::npos) << "the dialog was cancelled";
  EXPECT_TRUE(fs::exists(shot));

  // Shown once to this person: the agent's next start shows nothing.
  EXPECT_EQ(Run("ornalert-agent", "--once"), 0);
  EXPECT_EQ(last_output_, "");
}

}  // namespace
}  // namespace orn::solution
