/*
 * Turns a MessageBoxSpec into a modal QMessageBox and answers the result of the button pressed.
 * The spec's icon is mapped to a Qt icon, and each spec button is added with a Qt role. A map
 * records which added button stands for which result, so the clicked button can be turned back
 * into a number. The first button is the default, and the button whose result equals escape_result
 * answers Esc. Without a widget QApplication, such as when main.cc finds no display and creates
 * none, nothing is shown and nothing is answered.
 */
#include "solution/velcommon/message_box_qt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QMessageBox>
#include <QString>
#include <map>

namespace orn::solution {
namespace {

QMessageBox::Icon QtIcon(MessageBoxIcon icon) {
  switch (icon) {
    case MessageBoxIcon::Stop: return QMessageBox::Critical;
    case MessageBoxIcon::Question: return QMessageBox::Question;
    case MessageBoxIcon::Warning: return QMessageBox::Warning;
    case MessageBoxIcon::Information: return QMessageBox::Information;
    case MessageBoxIcon::None: break;
  }
  return QMessageBox::NoIcon;
}

// Qt uses the role to place a button and to decide what it does. Results 1 and 6 accept, 2
// rejects, and 7 is No. Every other result, such as 3, 4 and 5, gets ActionRole.
QMessageBox::ButtonRole RoleOf(int32_t result) {
  switch (result) {
    case 1: case 6: return QMessageBox::AcceptRole;   // OK, Yes
    case 2: return QMessageBox::RejectRole;           // Cancel
    case 7: return QMessageBox::NoRole;
    default: return QMessageBox::ActionRole;
  }
}

}  // namespace

std::optional<int32_t> ShowMessageBox(const MessageBoxSpec& spec, const std::string& title, const std::string& text) {
  // qobject_cast gives null both when there is no application instance and when the instance is
  // only a QCoreApplication without widgets.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return std::nullopt;
  // Line breaks of the resource texts are carriage returns.
  QString body = QString::fromUtf8(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).replace('\r', '\n');
  // A box without a title carries the application's title, a single space.
  QMessageBox box(QtIcon(spec.icon), QString::fromUtf8(title.empty() ? " " : title.c_str()), body,
                  QMessageBox::NoButton, QApplication::activeWindow());
  box.setObjectName("velCommonMessageBox");
  // clickedButton() returns the button's pointer, so results are looked up by pointer.
  std::map<QAbstractButton*, int32_t> results;
  QAbstractButton* escape = nullptr;
  for (const MessageBoxButton& button : spec.buttons) {
    QPushButton* added = box.addButton(QString::fromUtf8(button.label), RoleOf(button.result));
    results[added] = button.result;
    // If several buttons carry escape_result, the last one wins. If none does, escape stays null
    // and no button is set for Esc.
    if (button.result == spec.escape_result) escape = added;
    // The map's size is 1 only right after the first insertion, so the leftmost button becomes the
    // default.
    if (results.size() == 1) box.setDefaultButton(added);
  }
  box.setEscapeButton(escape);
  box.exec();
  auto clicked = results.find(box.clickedButton());
  // If the clicked button is not one recorded in the map, for example when no button was clicked,
  // the answer falls back to spec.escape_result.
  return clicked == results.end() ? spec.escape_result : clicked->second;
}

}  // namespace orn::solution
