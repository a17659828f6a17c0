// Small helpers the preferences dialogs share: controls named by their
// dialog ids, interface texts as Qt strings and plain labels, the bold font of the section
// titles, and sizes given in dialog units.
#pragma once

#include <QFont>
#include <QLabel>
#include <QSize>
#include <QString>
#include <QWidget>

#include "msgdesk/texts/interface_texts.h"

namespace orn::prefs {

// Names the control by its id (tests and screenshots find it by that name).
template <class Control>
Control* WithId(Control* control, int id) {
  control->setObjectName(QString::number(id));
  return control;
}

// The interface text; empty when it is not configured.
QString UiText(const texts::InterfaceTexts& texts, const char* name);

// A label that shows its interface text as written: a text that starts
// with a tag is never drawn as rich text.
QLabel* PlainLabel(const QString& text, QWidget* parent = nullptr);

// The section titles' font: the default face, 14 pixels high, bold.
QFont SectionTitleFont(const QFont& base);
// Gives a group frame the title font while its controls keep the normal one.
void SetGroupTitleFont(QWidget* group, const QFont& title, const QFont& normal);

// A size in dialog units (a quarter of the average character width, an
// eighth of the character height) for the widget's font.
QSize DialogUnits(const QWidget* widget, int width, int height);
// Resizes the dialog to its template size, or larger when its layout needs.
void ResizeToTemplate(QWidget* dialog, int width_units, int height_units);

// A message box without a caption of its own and with an OK button; the
// text is shown as written.
void ShowMessage(QWidget* parent, const QString& caption, const QString& text);

}  // namespace orn::prefs
