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
#include "msgdesk/desktop/dialog_parent.h"
#include "msgdesk/desktop/qt_host_dispatcher.h"
#include "msgdesk/prefs/widgets/tests/dialog_test_support.h"
#include "msgdesk/prefs/preferences_model.h"
#include "msgdesk/schedule/tests/quiet_window.h"
#include "msgdesk/schedule/window_schedule.h"
#include "msgdesk/sync/engine_host.h"
#include "msgdesk/sync/tests/engine_installation.h"
#include "msgdesk/sync/widgets/status_dialog.h"
#include "platform/registry.h"
#include "platform/testing/sandbox.h"

namespace orn::desktop {
namespace {

using namespace prefs::testing_support;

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
  QtHostDispatcher dispatcher(QApplication::instance());
  schedule::testing_support::QuietWindow window(dispatcher, ImportTexts("texts.reg"), sandbox.Path("messages.ini"));
  schedule::WindowSchedule schedule(MakeStatusDialog);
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
