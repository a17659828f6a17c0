// The machine profile and settings that the other-systems dialog stores, as
// the polling engine sends them in its next request.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <filesystem>

#include "msgdesk/prefs/widgets/other_systems_dialog.h"
#include "msgdesk/prefs/widgets/tests/dialog_test_support.h"
#include "msgdesk/prefs/os_catalogue.h"
#include "msgdesk/sync/engine_host.h"
#include "msgdesk/prefs/preferences_actions.h"
#include "platform/components.h"
#include "platform/files.h"
#include "platform/message_folder.h"
#include "platform/registry.h"
#include "platform/testing/built_program.h"
#include "platform/testing/sandbox.h"
#include "pollingengine/control/host_loop.h"

namespace orn::prefs {
namespace {

// The message folder's profile and catalogue in the test's sandbox.
std::string ProfilePath() { return platform::MessageFolderLayout::Current().profile; }
std::string OsListPath() { return platform::MessageFolderLayout::Current().os_list; }

namespace fs = std::filesystem;
using namespace testing_support;

// The engine host's status window; these tests start no interactive check.
class NoStatusWindow final : public sync::StatusWindow {
 public:
  void RunModal(const std::string&) override {}
  bool IsShown() const override { return false; }
  void SetText(const std::string&) override {}
  void CloseAfter(std::chrono::milliseconds) override {}
};

std::string ReadText(const std::string& path) {
  std::string text;
  platform::ReadWholeFile(path, &text);
  return text;
}

class EngineRoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application();
    texts_ = ImportTexts("texts.reg");
  }
  void SetMachineString(const std::string& path, const std::string& name, const std::string& value) {
    platform::RegistryKey key;
    ASSERT_EQ(platform::RegistryKey::Create(platform::Hive::LocalMachine, path, &key), platform::RegStatus::Ok);
    ASSERT_EQ(key.SetString(name, value), platform::RegStatus::Ok);
  }
  void Run(const std::string& arguments, const char* expected_output) {
    orn::testing::ProgramOutcome outcome =
        orn::testing::RunBuiltProgram("velpoll", arguments, sandbox_.Path("velpoll.txt"));
    EXPECT_EQ(outcome.status, 0) << arguments << "\n" << outcome.output;
    if (expected_output) {
      EXPECT_EQ(outcome.output, expected_output) << arguments;
    }
  }
  // The engine and the gatherer registered as the installer does, the
  // engine's first run made its folders, and the catalogue is installed.
  void Install(bool declare_os) {
    Run("register", nullptr);
    platform::ComResult result = platform::kFail;
    ASSERT_EQ(platform::CallLibraryEntry(orn::testing::BinDir() + "/libOrnInvo.so", "DllRegisterServer", &result),
              platform::ComponentStatus::Ok);
    // An ORN machine (the engine describes no other); its system as this
    // machine reports it unless the test declares one.
    SetMachineString("SOFTWARE\\ORN\\Invo", "Manufacturer", "ORN");
    SetMachineString("SOFTWARE\\ORN\\Invo", "MachineTypeModel", "2373KU9");
    if (declare_os) SetMachineString("SOFTWARE\\ORN\\Invo", "OSName", "Debian GNU/Linux 12 (bookworm)");
    SetMachineString("Software\\ORN\\Messaging\\Path", "", orn::testing::BinDir());
    work_ = sandbox_.Path("work") + "/";
    fs::create_directories(work_);
    SetMachineString("SOFTWARE\\ORN\\Messaging", "WorkingDirectory", work_);
    SetMachineString("SOFTWARE\\ORN\\Messaging", "KeepGathered", "1");
    Run("info", nullptr);
    ASSERT_TRUE(fs::is_directory(fs::path(ProfilePath()).parent_path()));
    fs::copy_file(orn::testing::BinDir() + "/oslist.xml", OsListPath());
  }
  // What the engine sends after a check started as the main window starts
  // it: the properties from the machine settings.
  std::string NextRequest() {
    sync::CheckProperties properties = sync::ReadCheckProperties();
    std::string arguments = "gather";
    if (properties.os_lang_type) arguments += " --oslangtype " + std::to_string(*properties.os_lang_type);
    if (properties.bypass) arguments += " --bypass=" + std::to_string(*properties.bypass);
    Run(arguments, "OnGatherComplete 70220000\n");
    return ReadText(work_ + "velrequest.xml");
  }

  orn::testing::Sandbox sandbox_;
  texts::InterfaceTexts texts_;
  std::string work_;
};

TEST_F(EngineRoundTripTest, RequestCarriesWhatTheDialogStored) {
  Install(/*declare_os=*/true);
  engine::HostLoop loop;
  NoStatusWindow status;
  store::MessageStore store;
  sync::EngineHost engine(loop, status, store, texts_);
  ASSERT_TRUE(engine.CreateControl());
  RecordingHost host(texts_);
  host.os_name = [&engine] { return engine.OSName(); };
  {
    OtherSystemsDialog dialog(host, OpenOtherSystems(host), nullptr);
    dialog.show();
    auto* os_list = Find<QComboBox>(&dialog, kOsList);
    EXPECT_EQ(os_list->currentText(), "Debian GNU/Linux 12 (bookworm)");  // from the engine
    Find<QLineEdit>(&dialog, kMachineTypeEdit)->setText("2373");
    Find<QPushButton>(&dialog, kAddButton)->click();
    os_list->setCurrentIndex(os_list->findText("Windows 10"));
    Find<QLineEdit>(&dialog, kMachineTypeEdit)->setText("8183");
    Find<QPushButton>(&dialog, kAddButton)->click();
    // Messages in German, and this machine left out.
    Find<QCheckBox>(&dialog, kLanguageBox)->click();
    auto* languages = Find<QListWidget>(&dialog, kLanguageList);
    languages->setCurrentItem(languages->findItems("German", Qt::MatchExactly).front());
    Find<QCheckBox>(&dialog, kBypassBox)->click();
    Find<QPushButton>(&dialog, kOtherSystemsOk)->click();
  }
  const std::string profile = "<os name=\"Debian GNU/Linux 12 (bookworm)\"><mt>2373</mt></os>"
                              "<os name=\"Windows 10\"><mt>8183</mt></os>";
  std::string request = NextRequest();
  EXPECT_NE(request.find("<language>GR</language>"), std::string::npos) << request;
  EXPECT_NE(request.find("<interr>" + profile + "</interr>"), std::string::npos) << request;

  {
    OtherSystemsDialog dialog(host, OpenOtherSystems(host), nullptr);
    Find<QCheckBox>(&dialog, kLanguageBox)->click();
    Find<QCheckBox>(&dialog, kBypassBox)->click();
    Find<QPushButton>(&dialog, kOtherSystemsOk)->click();
  }
  request = NextRequest();
  EXPECT_EQ(request.find("<language>GR</language>"), std::string::npos) << request;
  EXPECT_NE(request.find("<interr><os name=\"Debian GNU/Linux 12 (bookworm)\"><mt>2373</mt></os>" + profile +
                         "</interr>"),
            std::string::npos)
      << request;
}

// The installed catalogue names the system this machine's gatherer reports,
// so that the dialog preselects it on a real installation.
TEST_F(EngineRoundTripTest, InstalledCatalogueListsThisMachinesSystem) {
  Install(/*declare_os=*/false);
  engine::HostLoop loop;
  NoStatusWindow status;
  store::MessageStore store;
  sync::EngineHost engine(loop, status, store, texts_);
  ASSERT_TRUE(engine.CreateControl());
  const std::string own = engine.OSName();
  ASSERT_NE(own, "");
  std::vector<std::string> names;
  AddCatalogueNames(OsListPath(), &names);
  EXPECT_GT(names.size(), 10u);
  EXPECT_TRUE(FindByPrefix(SortedForDisplay(names), own)) << "oslist.xml lacks an entry for \"" << own << "\"";
}

}  // namespace
}  // namespace orn::prefs
