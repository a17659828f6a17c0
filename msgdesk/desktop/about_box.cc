/*
 * Builds a dialog of fixed size: the PLMR1 icon on the left, the text beside it, and below them an
 * OK button that accepts the dialog.
 */
#include "msgdesk/desktop/about_box.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "msgdesk/desktop/artwork.h"

namespace orn::desktop {

AboutBox::AboutBox(const std::string& caption, const std::string& text, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("169"));
  setWindowTitle(QString::fromStdString(caption));
  auto* icon = new QLabel;
  icon->setObjectName(QStringLiteral("1036"));
  // The pixmap is drawn at the label's device pixel ratio, so the 32 by 32 icon stays sharp on
  // scaled screens.
  icon->setPixmap(ArtworkIcon(QStringLiteral("PLMR1")).pixmap(QSize(32, 32), icon->devicePixelRatioF()));
  icon->setAlignment(Qt::AlignTop);
  auto* label = new QLabel(QString::fromStdString(text));
  label->setObjectName(QStringLiteral("1034"));
  // The version text and notice are shown exactly as written, never read as rich text.
  label->setTextFormat(Qt::PlainText);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("IDOK"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* row = new QHBoxLayout;
  row->addWidget(icon);
  row->addSpacing(12);
  row->addWidget(label, 1);
  auto* column = new QVBoxLayout(this);
  column->addLayout(row);
  column->addWidget(buttons);
  // SetFixedSize makes the dialog exactly as big as its contents ask, so it cannot be resized.
  column->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace orn::desktop
