// What the solution shows the user, supplied by the program's user interface
// (Qt widgets in the program, a recording fake in the tests). Called on the
// program's one thread.
#pragma once

#include <string>

namespace orn::solution {

class AlertDialogController;

class SolutionUi {
 public:
  virtual ~SolutionUi() = default;

  // A plain message box: the text, the application's title, an OK button.
  virtual void ShowPlainMessage(const std::string& text) = 0;
  // Whether windows can be shown here at all: false for a run without a
  // display, such as the alert service's.
  virtual bool CanShowWindows() const = 0;
  // Shows the alert dialog as the main window and returns when it has ended.
  // The dialog reports every choice to the controller.
  virtual void RunAlertDialog(AlertDialogController& controller) = 0;
  // Asks the main window to close as its close box would (the dialog's
  // cancel path); nothing when no main window is up.
  virtual void CloseMainWindow() = 0;
  // The busy cursor while a program is being started.
  virtual void SetBusy(bool busy) = 0;
};

}  // namespace orn::solution
