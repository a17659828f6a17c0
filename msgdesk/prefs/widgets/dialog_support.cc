/*
 * Qt helpers the preferences dialogs share: interface texts as Qt strings, labels and message
 * boxes that show text as written, the section-title font, and sizes in dialog units.
 */
#include "msgdesk/prefs/widgets/dialog_support.h"

#include <QFontMetrics>
#include <QMessageBox>

namespace orn::prefs {

QString UiText(const texts::InterfaceTexts& texts, const char* name) {
  return QString::fromStdString(texts.Get(name));
}

QLabel* PlainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

QFont SectionTitleFont(const QFont& base) {
  QFont font = base;
  // A pixel size, so the titles are 14 pixels high whatever the base font's point size.
  font.setPixelSize(14);
  font.setWeight(QFont::Bold);
  return font;
}

void SetGroupTitleFont(QWidget* group, const QFont& title, const QFont& normal) {
  group->setFont(title);
  // Every property set, so that nothing of the title font is inherited.
  QFont own = normal;
  own.setResolveMask(QFont::AllPropertiesResolved);
  // Only direct children get the normal font; widgets nested deeper inherit it from those
  // children.
  for (QWidget* child : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->setFont(own);
}

QSize DialogUnits(const QWidget* widget, int width, int height) {
  QFontMetrics metrics(widget->font());
  // Integer arithmetic after multiplying: with an average width of 8 and a height of 16, 396 by
  // 247 units give 792 by 494 pixels.
  return {width * metrics.averageCharWidth() / 4, height * metrics.height() / 8};
}

void ResizeToTemplate(QWidget* dialog, int width_units, int height_units) {
  // The larger of the two in each direction, so the layout's minimum is never cut.
  dialog->resize(DialogUnits(dialog, width_units, height_units).expandedTo(dialog->sizeHint()));
}

void ShowMessage(QWidget* parent, const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
  // Plain text, so a message that starts with a tag is shown as written.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace orn::prefs
