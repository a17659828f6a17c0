/*
 * Helpers shared by the dialog tests. Application creates the process-wide QApplication once and
 * starts a watch that fails and closes any modal window left unanswered. ModalAnswer polls for a
 * newly opened modal window and runs its action from inside that window's nested event loop.
 * ImportTexts runs the registry importer on a text script before loading the texts.
 */
#include "msgdesk/prefs/widgets/tests/dialog_test_support.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QTimer>
#include <chrono>

#include "platform/process.h"
#include "platform/testing/sandbox.h"

namespace orn::prefs::testing_support {
namespace {

// Closes, as a failure, a modal window that nothing answers, so that a test
// that opens one unexpectedly fails instead of waiting for ever.
void CloseForgottenModals() {
  // Static members keep the timer and its counters alive for the whole process. Application calls
  // this function once.
  static QTimer watch;
  static QWidget* modal = nullptr;
  static int seen_for = 0;
  QObject::connect(&watch, &QTimer::timeout, [] {
    QWidget* now = QApplication::activeModalWidget();
    // The count grows only while the same modal window stays active and resets when the window
    // changes or none is open. At 100 ms per tick, 50 ticks means about five seconds of one
    // unanswered window.
    seen_for = now != nullptr && now == modal ? seen_for + 1 : 0;
    modal = now;
    if (seen_for < 50) return;
    ADD_FAILURE() << "a modal window was left open: " << now->objectName().toStdString() << " "
                  << now->metaObject()->className();
    // Dialogs are rejected so that their exec returns Rejected to the waiting test; any other
    // window is simply closed.
    if (auto* dialog = qobject_cast<QDialog*>(now)) dialog->reject(); else now->close();
  });
  watch.start(100);
}

}  // namespace

QApplication& Application() {
  static int argc = 1;
  static char name[] = "prefs_widgets_tests";
  static char* argv[] = {name, nullptr};
  // An environment value that is already set wins, so a test run can be shown on a real display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // A function-local static initialised by a lambda, so the application and its modal watch are
  // created only on the first call.
  static QApplication* application = [] {
    auto* app = new QApplication(argc, argv);
    QApplication::setApplicationDisplayName("Message Center");
    CloseForgottenModals();
    return app;
  }();
  return *application;
}

texts::InterfaceTexts ImportTexts(const char* script) {
  const std::string importer = orn::testing::BinDir() + "/ornreg";
  platform::LaunchResult import =
      platform::StartProgram(importer, {"import", "/s", orn::testing::BinDir() + "/" + script});
  EXPECT_TRUE(import.ok()) << importer;
  // If the importer cannot start, the test is already failed, and empty texts are answered rather
  // than a wait on a process that does not exist.
  if (!import.ok()) return {};
  EXPECT_TRUE(import.process.WaitForExit(std::chrono::seconds(30)));
  EXPECT_EQ(import.process.exit_code(), 0) << script;
  return texts::InterfaceTexts::Load();
}

ModalAnswer::ModalAnswer(std::function<void(QWidget*)> act) : poll_(std::make_unique<QTimer>()) {
  // The modal window that is active at construction is ignored. This lets one answer open inside
  // another dialog and still catch only the message box that the next click opens.
  QWidget* before = QApplication::activeModalWidget();
  QObject::connect(poll_.get(), &QTimer::timeout, poll_.get(), [this, before, act = std::move(act)] {
    QWidget* modal = QApplication::activeModalWidget();
    // answered_ and the stop below make act run at most once, even though the timer keeps firing
    // while act's window is still closing.
    if (modal == nullptr || modal == before || answered_) return;
    answered_ = true;
    poll_->stop();
    act(modal);
  });
  // Timer events are still delivered inside a modal exec loop, so the poll fires while the click
  // that opened the window has not yet returned.
  poll_->start(10);
}

ModalAnswer::~ModalAnswer() = default;

void SaveScreenshot(QWidget* window, const std::string& name) {
  window->show();
  // Lets the newly shown window lay out and paint before grab takes the image.
  QApplication::processEvents();
  const std::string path = orn::testing::OutputDir() + "/" + name + ".png";
  EXPECT_TRUE(window->grab().save(QString::fromStdString(path))) << path;
}

}  // namespace orn::prefs::testing_support
