// The preferences launcher behind the page's preferences command and the
// launch link "LAUNCH:SETTINGS,".
#pragma once

#include "msgdesk/prefs/preferences_host.h"

class QWidget;

namespace orn::prefs {

// For a user who is not an administrator: the "Admin" text in a message box
// captioned with the application's name, and false. Otherwise the
// preferences dialog, modal over parent: true when it ended other than with
// OK (its OK has saved and refreshed the viewer).
bool LaunchPreferences(PreferencesHost& host, QWidget* parent);

}  // namespace orn::prefs
