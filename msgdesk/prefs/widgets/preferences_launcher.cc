/*
 * Refuses a user who is not an administrator with the "Admin" text and false. Otherwise it runs
 * the preferences dialog modally and answers true unless the dialog ended with OK.
 */
#include "msgdesk/prefs/widgets/preferences_launcher.h"

#include <QGuiApplication>

#include "msgdesk/prefs/widgets/dialog_support.h"
#include "msgdesk/prefs/widgets/preferences_dialog.h"

namespace orn::prefs {

bool LaunchPreferences(PreferencesHost& host, QWidget* parent) {
  if (!host.is_administrator()) {
    ShowMessage(parent, QGuiApplication::applicationDisplayName(), UiText(host.texts(), "Admin"));
    return false;
  }
  PreferencesDialog dialog(host, parent);
  return dialog.exec() != QDialog::Accepted;
}

}  // namespace orn::prefs
