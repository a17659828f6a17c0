// The solution's user interface in Qt widgets: plain message boxes, the alert
// dialog as the main window, the busy cursor. Without a display (a service
// with no desktop) nothing can be shown: the texts go to standard error and
// the alert waits for a person's session instead (pending_alert.h).
#pragma once

#include "solution/core/solution_ui.h"

namespace orn::solution {

class AlertDialog;

class QtSolutionUi : public SolutionUi {
 public:
  // has_display: whether the program made its widget application.
  explicit QtSolutionUi(bool has_display) : has_display_(has_display) {}

  void ShowPlainMessage(const std::string& text) override;
  bool CanShowWindows() const override { return has_display_; }
  void RunAlertDialog(AlertDialogController& controller) override;
  void CloseMainWindow() override;
  void SetBusy(bool busy) override;

 private:
  bool has_display_;
  AlertDialog* dialog_ = nullptr;
};

}  // namespace orn::solution
