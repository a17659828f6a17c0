/*
 * Tests StatusDialog under one QApplication, which uses the offscreen platform unless
 * QT_QPA_PLATFORM is already set. RunModal blocks in exec() until the dialog closes, so each test
 * arranges its steps with single-shot timers before calling it; those timers then fire inside the
 * modal loop.
 */
#include "msgdesk/sync/widgets/status_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>

#include "platform/testing/sandbox.h"

namespace orn::sync {
namespace {

constexpr const char* kInitial = "Checking server for messages. Please Wait....";

class StatusDialogTest : public ::testing::Test {
 protected:
  // One application for the suite, ended before the process's own exit
  // handlers run (Qt's globals go with them).
  static void SetUpTestSuite() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to argc and argv for its whole life, so they are static.
    static int argc = 1;
    static char name[] = "sync_widget_tests";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    delete app_;
    app_ = nullptr;
  }
  static QApplication* app_;
};

QApplication* StatusDialogTest::app_ = nullptr;

TEST_F(StatusDialogTest, ShowsTheResultThenClosesWithoutFreezingTheLoop) {
  StatusDialog dialog(nullptr);
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Status");
  QElapsedTimer since_result;
  bool loop_ran_meanwhile = false;
  std::string first_text;
  // A zero timer fires on the modal loop's first turn, while the dialog is shown and still holds
  // the text that RunModal set.
  QTimer::singleShot(0, [&] {
    first_text = dialog.text();
    EXPECT_TRUE(dialog.IsShown());
    dialog.SetText("3 new 100% messages %s");
    // Saves a picture of the shown window to the output folder.
    dialog.grab().save(QString::fromStdString(orn::testing::OutputDir() + "/status_window.png"));
    since_result.start();
    dialog.CloseAfter(std::chrono::milliseconds(300));
    // Other work of the window runs while the result is on show.
    QTimer::singleShot(10, [&] { loop_ran_meanwhile = dialog.IsShown(); });
  });
  dialog.RunModal(kInitial);
  EXPECT_EQ(first_text, kInitial);
  EXPECT_EQ(dialog.text(), "3 new 100% messages %s");
  EXPECT_FALSE(dialog.IsShown());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // CloseAfter(300) must keep the result on show for at least 300 ms after it appeared.
  EXPECT_GE(since_result.elapsed(), 300);
  EXPECT_TRUE(loop_ran_meanwhile);
}

TEST_F(StatusDialogTest, EnterAndEscapeCloseThroughOkAndCancel) {
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QDialog::DialogCode result;
  } cases[] = {
      {Qt::Key_Return, Qt::NoModifier, QDialog::Accepted},
      {Qt::Key_Enter, Qt::KeypadModifier, QDialog::Accepted},
      {Qt::Key_Escape, Qt::NoModifier, QDialog::Rejected},
  };
  for (const auto& c : cases) {
    StatusDialog dialog(nullptr);
    // The timers are parented to the dialog, so each is dropped with that row's dialog. The 3000
    // ms fallback ends with -1, which matches no expected result.
    QTimer::singleShot(20, &dialog, [&] {
      QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
      QApplication::sendEvent(&dialog, &press);
    });
    // A key that closed nothing would leave the dialog up: end it anyway.
    QTimer::singleShot(3000, &dialog, [&] { dialog.done(-1); });
    dialog.RunModal(kInitial);
    EXPECT_EQ(dialog.result(), c.result) << c.key;
  }
}

TEST_F(StatusDialogTest, AnEarlierCloseDoesNotEndTheNextRun) {
  StatusDialog dialog(nullptr);
  // The first run's 200 ms close is still pending when Escape ends that run at 20 ms. The second
  // RunModal stops it, so the second run lasts until its own close at 400 ms.
  QTimer::singleShot(0, [&] { dialog.CloseAfter(std::chrono::milliseconds(200)); });
  QTimer::singleShot(20, [&] {
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &escape);
  });
  dialog.RunModal("");
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(dialog.text(), "");

  // The second run outlives the first run's pending close.
  QElapsedTimer shown;
  shown.start();
  QTimer::singleShot(400, [&] { dialog.CloseAfter(std::chrono::milliseconds(0)); });
  dialog.RunModal(kInitial);
  EXPECT_GE(shown.elapsed(), 400);
}

}  // namespace
}  // namespace orn::sync
