// The solution end to end, with its real programs: SOLN0921 -install sets up
// the alert service's record and the alert, the alert service fires the
// alert, the solution delivers its message into the Message Center's folder,
// where the store counts it as new and the page shows its title; then
// SOLN0921 -uninstall stops the alert. The programs run without a display,
// as under a service: nothing waits for a person.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "msgdesk/store/message_store.h"
#include "msgdesk/viewer/message_viewer.h"
#include "platform/components.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/service_control.h"
#include "platform/testing/built_program.h"
#include "platform/testing/sandbox.h"
#include "solution/alert_service/alert_definitions.h"
#include "transfer/tests/support/loopback_server.h"

namespace orn::solution {
namespace {

namespace fs = std::filesystem;
using orn::testing::BinDir;

constexpr const char* kAlert = "HDD Alert 0921";

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void SetText(const std::string& key, const std::string& name, const std::string& text) {
  platform::RegistryKey opened;
  ASSERT_EQ(platform::RegistryKey::Create(platform::Hive::LocalMachine, key, &opened), platform::RegStatus::Ok);
  ASSERT_EQ(opened.SetString(name, text), platform::RegStatus::Ok);
}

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

class SolutionEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // No display: the programs run as they do under the service.
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(variable);
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "";
    setenv("PATH", (BinDir() + ":" + saved_path_).c_str(), 1);  // where ornreg lives

    folder_ = platform::JoinPath(platform::GetFolder(platform::Folder::ProgramFiles), "ORN/SOLN0921/");
    fs::create_directories(folder_);
    for (const char* file : {"SOLN0921", "SOLN0921.en", "SOLN0921.de", "soln0921.reg", "libvelCommon.so",
                             "liborn_platform.so"}) {
      fs::copy_file(BinDir() + "/" + file, folder_ + file);
    }
    std::string system = platform::GetFolder(platform::Folder::System);
    fs::create_directories(system);
    // Installed programs carry the shared platform library beside them.
    for (const char* file : {"logman", "liborn_platform.so"}) fs::copy_file(BinDir() + "/" + file, system + "/" + file);
    ASSERT_EQ(Run("ornreg", "import /s '" + BinDir() + "/sysmonlog.reg'"), 0);

    platform::ComResult registered = platform::kFail;
    ASSERT_EQ(platform::CallLibraryEntry(BinDir() + "/libOrnInvo.so", "DllRegisterServer", &registered),
              platform::ComponentStatus::Ok);
    ASSERT_EQ(registered, platform::kOk);
    SetText("SOFTWARE\\ORN\\Invo", "MachineTypeModel", "2373ABC");

    server_.routes().Get("/vel_mtm_all.xml", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("<mtmlist><mt>8143</mt><mt>2373</mt></mtmlist>", "text/xml");
    });
    server_.Start();
    SetText("SOFTWARE\\ORN\\Helpwise\\SOLN0921", "MtmListURL", server_.Url("/vel_mtm_all.xml"));
    // The Message Center is installed, its user taking alerts of every importance.
    platform::RegistryKey opt_in;
    ASSERT_EQ(platform::RegistryKey::Create(platform::Hive::LocalMachine, "Software\\ORN\\Messaging\\OptIn", &opt_in),
              platform::RegStatus::Ok);
    opt_in.SetDword("Alerts", 0x111);
    fs::create_directories(platform::MessageFolderPath());
  }

  void TearDown() override { setenv("PATH", saved_path_.c_str(), 1); }

  int Run(const std::string& program, const std::string& arguments) {
    orn::testing::ProgramOutcome outcome = orn::testing::RunBuiltProgram(program, arguments, sandbox_.Path("out"));
    last_output_ = outcome.output;
    return outcome.status;
  }

  int RunSolution(const std::string& arguments) {
    std::string command = "'" + folder_ + "SOLN0921' " + arguments + " > '" + sandbox_.Path("solution.out") + "' 2>&1";
    int status = std::system(command.c_str());
    last_output_ = ReadText(sandbox_.Path("solution.out"));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  orn::testing::Sandbox sandbox_;
  transfer::testing::LoopbackServer server_;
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

  const std::string delivered = platform::JoinPath(platform::MessageFolderPath(), "Notification0921-1.xml");
  bool arrived = WaitFor([&] { return fs::exists(delivered); }, std::chrono::seconds(90));
  EXPECT_TRUE(arrived) << ReadText(service_output);

  store::MessageStore store;
  store.ComputeFolders();
  store.ReadPreferences();
  store.ScanNewMessages(false);
  EXPECT_EQ(store.new_count(), 1);
  ASSERT_EQ(store.new_list().size(), 1u);
  EXPECT_EQ(store.new_list().front().title, "Your hard disk drive is nearly full");
  viewer::PageFiles files{BinDir() + "/message_t.html", BinDir() + "/images/", sandbox_.Path("messages.html")};
  viewer::InterfaceTexts texts;
  viewer::MessageViewer page(&store, &texts, files);
  ASSERT_TRUE(page.Refresh().has_value());
  EXPECT_NE(ReadText(files.page_path).find("Your hard disk drive is nearly full"), std::string::npos);

  // Uninstall stops the alert; the service lets it go.
  EXPECT_EQ(RunSolution("-uninstall"), 0) << last_output_;
  EXPECT_TRUE(WaitFor([] { return !AlertRunning(); }, std::chrono::seconds(30)));
  EXPECT_TRUE(WaitFor([&] { return ReadText(service_output).find("\"HDD Alert 0921\": stopped") != std::string::npos; },
                      std::chrono::seconds(30)))
      << ReadText(service_output);
  kill(service.process.id(), SIGTERM);
  EXPECT_TRUE(service.process.WaitForExit(std::chrono::seconds(30)));
}

}  // namespace
}  // namespace orn::solution
