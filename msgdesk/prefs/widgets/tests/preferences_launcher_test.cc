/*
 * Tests LaunchPreferences against a recording host. A non-administrator gets a message box showing
 * the "Admin" text, and the call reports false. An administrator gets dialog "130", and the call
 * reports true for the cancel button and false for OK. Exactly one refresh is recorded across the
 * three launches.
 */
#include "msgdesk/prefs/widgets/preferences_launcher.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>

#include "msgdesk/prefs/widgets/tests/dialog_test_support.h"
#include "msgdesk/prefs/preferences_model.h"
#include "platform/testing/sandbox.h"

namespace orn::prefs {
namespace {

using namespace testing_support;

TEST(PreferencesLauncherTest, ReportsWhetherTheDialogEndedOtherThanWithOk) {
  Application();
  orn::testing::Sandbox sandbox;
  RecordingHost host(ImportTexts("texts.reg"), sandbox.Path("messages.ini"));

  host.administrator = false;
  std::string message;
  std::string caption;
  {
    // The handler copies the box's text and title before accepting it, so they can be checked
    // after the call returns; answered() confirms the handler ran.
    ModalAnswer answer([&](QWidget* box) {
      auto* message_box = qobject_cast<QMessageBox*>(box);
      ASSERT_NE(message_box, nullptr);
      message = message_box->text().toStdString();
      caption = message_box->windowTitle().toStdString();
      message_box->accept();
    });
    EXPECT_FALSE(LaunchPreferences(host, nullptr));
    EXPECT_TRUE(answer.answered());
  }
  EXPECT_EQ(message, host.texts().Get("Admin"));
  EXPECT_NE(caption.find("Message Center"), std::string::npos);

  host.administrator = true;
  struct Case {
    int button;
    bool reported;
  };
  // The button number is streamed into a failing expectation, so a failure shows which of the two
  // cases broke.
  for (const Case& c : {Case{kPreferencesCancelButton, true}, Case{kOkButton, false}}) {
    ModalAnswer answer([&](QWidget* dialog) {
      EXPECT_EQ(dialog->objectName(), "130");
      Find<QPushButton>(dialog, c.button)->click();
    });
    EXPECT_EQ(LaunchPreferences(host, nullptr), c.reported) << c.button;
    EXPECT_TRUE(answer.answered());
  }
  // The count covers both the non-administrator launch and the two administrator launches.
  EXPECT_EQ(host.refreshes, 1);
}

}  // namespace
}  // namespace orn::prefs
