/*
 * Carries out the solution's interface requests with Qt widgets, checking has_display_ first and
 * writing to standard error when there is no display. RunAlertDialog keeps the dialog on its stack
 * for the length of exec and publishes it in dialog_ only during that time, so CloseMainWindow
 * does nothing outside a run.
 */
#include "solution/widgets/qt_solution_ui.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <cstdio>

#include "solution/widgets/alert_dialog.h"

namespace orn::solution {

void QtSolutionUi::ShowPlainMessage(const std::string& text) {
  if (!has_display_) {
    std::fprintf(stderr, "SOLN0921: %s\n", text.c_str());
    return;
  }
  QString body = QString::fromUtf8(text).replace(QLatin1String("\r"), QLatin1String("\n"));
  // Plain boxes carry the application's title, a single space.
  QMessageBox::information(QApplication::activeWindow(), QStringLiteral(" "), body, QMessageBox::Ok);
}

void QtSolutionUi::RunAlertDialog(AlertDialogController& controller) {
  if (!has_display_) {
    std::fprintf(stderr, "SOLN0921: no display to show the alert dialog on\n");
    return;
  }
  AlertDialog dialog(controller);
  dialog_ = &dialog;
  dialog.exec();
  dialog_ = nullptr;
}

void QtSolutionUi::CloseMainWindow() {
  // Posted, as the system posts its close message: the reporter returns first.
  if (dialog_) QMetaObject::invokeMethod(dialog_, "close", Qt::QueuedConnection);
}

void QtSolutionUi::SetBusy(bool busy) {
  if (!has_display_) return;
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    // Each busy true must be matched by a false, since Qt's override cursors form a stack.
    QApplication::restoreOverrideCursor();
  }
}

}  // namespace orn::solution
