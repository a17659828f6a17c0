// "Check Messages Now" as the desktop wires it, offscreen: the window's
// preferences command opens the preferences dialog; its button starts an
// interactive check through the window's engine host against a loopback
// message server; the status window shows the progress, then the count of
// new messages, and closes by itself; Cancel ends the dialog.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "msgdesk/desktop/desktop_commands.h"
#include "msgdesk/desktop/desktop_schedule.h"
#include "msgdesk/desktop/qt_host_dispatcher.h"
#include "msgdesk/prefs/dialogs/tests/dialog_test_support.h"
#include "msgdesk/prefs/preferences_model.h"
#include "msgdesk/sync/engine_host.h"
#include "msgdesk/sync/tests/engine_installation.h"
#include "msgdesk/sync/widgets/status_dialog.h"
#include "platform/registry.h"
#include "platform/testing/sandbox.h"

namespace orn::desktop {
namespace {

using namespace prefs::testing_support;

// The tray of these tests: the check changes nothing on it.
class QuietTray final : public shell::TrayIconControl {
 public:
  void SetIcon(shell::TrayImage) override {}
  void SetTip(const std::string&) override {}
};

// Nothing is announced during these tests.
class QuietAnnouncements final : public shell::AnnouncementControl {
 public:
  shell::AnnouncementPath path() const override { return shell::AnnouncementPath::None; }
  void Announce(const shell::Announcement&, shell::AnnouncementDone done) override { done(false, "quiet"); }
  void Retire(const std::vector<std::string>&) override {}
  void WithdrawAll() override {}
};

// The main window's services over the real store and the Qt event loop.
class TestWindow final : public shell::MainWindowServices {
 public:
  TestWindow(viewer::InterfaceTexts texts, std::string messages_ini)
      : texts_(std::move(texts)), messages_ini_(std::move(messages_ini)) {
    store_.ComputeFolders();
  }

  void RearmNotificationTimer(std::chrono::milliseconds period) override { rearmed.push_back(period); }
  shell::TrayIconControl& tray() override { return tray_; }
  shell::AnnouncementControl& announcements() override { return announcements_; }
  bool viewer_open() const override { return false; }
  bool bubble_hidden() const override { return bubble_hidden_; }
  void set_bubble_hidden(bool hidden) override { bubble_hidden_ = hidden; }
  bool logging_enabled() const override { return false; }
  bool is_administrator() const override { return true; }
  const std::string& messages_ini() const override { return messages_ini_; }
  store::MessageStore& store() override { return store_; }
  const viewer::InterfaceTexts& texts() const override { return texts_; }
  void RefreshViewer() override { ++refreshes; }
  platform::HostDispatcher& engine_dispatcher() override { return dispatcher_; }

  std::vector<std::chrono::milliseconds> rearmed;
  int refreshes = 0;

 private:
  viewer::InterfaceTexts texts_;
  std::string messages_ini_;
  store::MessageStore store_;
  QuietTray tray_;
  QuietAnnouncements announcements_;
  QtHostDispatcher dispatcher_{QApplication::instance()};
  bool bubble_hidden_ = false;
};

// The status window's texts as they change, until it closes, each one
// saved as a screenshot.
std::vector<std::string> WatchStatusTexts(QWidget* status) {
  auto* label = status->findChild<QLabel*>();
  std::vector<std::string> seen;
  while (status->isVisible()) {
    const std::string text = label ? label->text().toStdString() : std::string();
    if (seen.empty() || seen.back() != text) {
      seen.push_back(text);
      SaveScreenshot(status, "check_now_status_" + std::to_string(seen.size()));
    }
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return seen;
}

TEST(CheckNowTest, PreferencesCheckShowsProgressThenTheCountThenCloses) {
  Application();
  orn::testing::Sandbox sandbox;
  sync::testing_support::EngineInstallation installation;
  installation.Install(sandbox, sandbox.Path("work"), {"one", "two"});
  // Server checks switched on, as the button needs.
  platform::RegistryKey opt_in;
  ASSERT_EQ(platform::RegistryKey::Create(platform::Hive::LocalMachine, "SOFTWARE\\ORN\\Messaging\\OptIn", &opt_in),
            platform::RegStatus::Ok);
  ASSERT_EQ(opt_in.SetDword("Check", 1), platform::RegStatus::Ok);
  TestWindow window(ImportTexts("texts.reg"), sandbox.Path("messages.ini"));
  DesktopSchedule schedule;
  schedule.WindowStarted(window);
  ASSERT_NE(schedule.engine_host(), nullptr);
  EXPECT_FALSE(schedule.engine_host()->has_control()) << "the engine is loaded when first needed";
  DesktopCommands commands([&schedule] { return schedule.engine_host(); });

  std::vector<std::string> status_texts;
  bool status_opened = false;
  ModalAnswer preferences([&](QWidget* dialog) {
    EXPECT_EQ(dialog->objectName(), "130");
    {
      ModalAnswer status([&](QWidget* window_210) {
        status_opened = true;
        EXPECT_NE(dynamic_cast<sync::StatusDialog*>(window_210), nullptr);
        status_texts = WatchStatusTexts(window_210);
      });
      // Returns once the status window has closed.
      Find<QPushButton>(dialog, prefs::kCheckNowButton)->click();
      EXPECT_TRUE(status.answered());
    }
    Find<QPushButton>(dialog, prefs::kPreferencesCancelButton)->click();
  });
  EXPECT_TRUE(commands.RunPreferences(window));  // not ended with OK
  EXPECT_TRUE(preferences.answered());
  EXPECT_TRUE(status_opened);

  // The window is watched from a timer, so a fast server may have moved it
  // past the first texts before the first look: what was seen is the end of
  // the sequence, and always its result.
  const std::vector<std::string> sequence = {window.texts().Get("StatusInit"), window.texts().Get("StatusResponse"),
                                             "2 " + window.texts().Get("NewMessageTitle")};
  ASSERT_FALSE(status_texts.empty());
  ASSERT_LE(status_texts.size(), sequence.size());
  EXPECT_TRUE(std::equal(status_texts.begin(), status_texts.end(), sequence.end() - status_texts.size()))
      << ::testing::PrintToString(status_texts);
  EXPECT_EQ(window.store().new_count(), 2);
  EXPECT_EQ(window.refreshes, 0);
  EXPECT_TRUE(schedule.engine_host()->has_control());
  schedule.WindowEnding(window);
  EXPECT_EQ(schedule.engine_host(), nullptr);
}

}  // namespace
}  // namespace orn::desktop
