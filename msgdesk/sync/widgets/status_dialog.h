// The status window of an interactive server check (dialog 210), drawn
// with Qt: caption "Status", one line of text, no system menu; Enter and
// Esc close it. It only shows what the engine host tells it.
#pragma once

#include <QDialog>
#include <QTimer>

#include "msgdesk/sync/status_window.h"

class QLabel;

namespace orn::sync {

class StatusDialog final : public QDialog, public StatusWindow {
 public:
  explicit StatusDialog(QWidget* parent);

  void RunModal(const std::string& text) override;
  bool IsShown() const override { return isVisible(); }
  void SetText(const std::string& text) override;
  void CloseAfter(std::chrono::milliseconds delay) override;

  // The text shown now.
  std::string text() const;

 protected:
  // Enter is the dialog's OK command even without an OK button.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QLabel* label_;
  QTimer close_timer_;
};

}  // namespace orn::sync
