// Interface texts are shown as they stand: a text that starts with a tag is
// never drawn as rich text, in any label or message box of the dialogs.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>

#include <functional>
#include <memory>

#include "msgdesk/prefs/widgets/other_systems_dialog.h"
#include "msgdesk/prefs/widgets/preferences_dialog.h"
#include "msgdesk/prefs/widgets/preferences_launcher.h"
#include "msgdesk/prefs/widgets/privacy_dialog.h"
#include "msgdesk/prefs/widgets/tests/dialog_test_support.h"
#include "msgdesk/prefs/preferences_actions.h"
#include "platform/testing/sandbox.h"

namespace orn::prefs {
namespace {

using namespace testing_support;

constexpr const char* kMarkedUp = "<b>Bold</b> <a href=\"launch:x\">and a link</a>";

texts::InterfaceTexts MarkedUpTexts() {
  texts::InterfaceTexts texts;
  for (const char* name : texts::kInterfaceTextNames) texts.Set(name, kMarkedUp);
  return texts;
}

// Every label of the window shows the text as written.
void ExpectPlainLabels(QWidget* window, const char* what) {
  const QList<QLabel*> labels = window->findChildren<QLabel*>();
  EXPECT_FALSE(labels.isEmpty()) << what;
  for (QLabel* label : labels) {
    if (label->text().isEmpty()) continue;  // image labels of message boxes
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << what << ": label " << label->objectName().toStdString();
    EXPECT_EQ(label->text().toStdString(), kMarkedUp) << what;
  }
}

TEST(PlainTextsTest, DialogLabelsAndMessageBoxesShowTextsAsWritten) {
  Application();
  orn::testing::Sandbox sandbox;
  RecordingHost host(MarkedUpTexts(), sandbox.Path("messages.ini"));

  const struct {
    const char* what;
    std::function<std::unique_ptr<QWidget>()> make;
  } dialogs[] = {
      {"preferences", [&] { return std::make_unique<PreferencesDialog>(host, nullptr); }},
      {"other systems",
       [&] { return std::make_unique<OtherSystemsDialog>(host, OpenOtherSystems(host), nullptr); }},
      {"privacy", [&] { return std::make_unique<PrivacyDialog>(PrivacyTexts(host.texts()), nullptr); }},
  };
  for (const auto& dialog : dialogs) ExpectPlainLabels(dialog.make().get(), dialog.what);

  // The message boxes (all shown as the "Admin" text is).
  host.administrator = false;
  ModalAnswer admin([](QWidget* box) {
    ExpectPlainLabels(box, "admin message");
    qobject_cast<QMessageBox*>(box)->accept();
  });
  EXPECT_FALSE(LaunchPreferences(host, nullptr));
  EXPECT_TRUE(admin.answered());
}

}  // namespace
}  // namespace orn::prefs
