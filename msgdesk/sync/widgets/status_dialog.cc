#include "msgdesk/sync/widgets/status_dialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace orn::sync {
namespace {

// 269 by 38 dialog units of the 8-point dialog font.
constexpr int kWidth = 404;
constexpr int kHeight = 62;
constexpr const char* kTemplateText = "Checking server for messages. Please Wait....";

}  // namespace

StatusDialog::StatusDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      label_(new QLabel(QString::fromUtf8(kTemplateText), this)) {
  setWindowTitle(QStringLiteral("Status"));
  setModal(true);
  setFixedSize(kWidth, kHeight);
  label_->setTextFormat(Qt::PlainText);  // texts are shown as written
  label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label_);
  close_timer_.setSingleShot(true);
  close_timer_.setTimerType(Qt::PreciseTimer);  // the result shows the full time, never less
  connect(&close_timer_, &QTimer::timeout, this, &QDialog::accept);
}

void StatusDialog::RunModal(const std::string& text) {
  close_timer_.stop();  // a close asked for an earlier check does not end this one
  SetText(text);
  exec();
}

void StatusDialog::SetText(const std::string& text) {
  label_->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  label_->repaint();
}

void StatusDialog::CloseAfter(std::chrono::milliseconds delay) {
  close_timer_.start(delay);
}

void StatusDialog::keyPressEvent(QKeyEvent* event) {
  if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      accept();
      return;
    }
  }
  QDialog::keyPressEvent(event);  // Esc is the Cancel command
}

std::string StatusDialog::text() const { return label_->text().toStdString(); }

}  // namespace orn::sync
