// What the preferences dialogs do with the machine's settings, without the
// widgets: the models they open on, what the sync box reads before it asks
// for consent, and what each OK writes, in the order the rest of the system
// relies on. The dialogs only forward their controls to these.
#pragma once

#include <functional>

#include "msgdesk/prefs/other_systems_model.h"
#include "msgdesk/prefs/preferences_host.h"
#include "msgdesk/prefs/preferences_model.h"

namespace orn::prefs {

// Dialog 130's model on the stored opt-in values and the window's state.
PreferencesModel OpenPreferences(const PreferencesHost& host);

// Box 1006 clicked, leaving it ticked or not: the privacy question is put
// through ask_consent when the registry asks for it (a privacy key that does
// not open goes to the host's log).
void ClickSync(PreferencesHost& host, PreferencesModel& model, bool ticked,
               const std::function<bool()>& ask_consent);

// Dialog 130's OK: the window's balloon switch, then "hidebubble" in
// messages.ini, then the opt-in values, then the page made anew from them.
// A write that fails goes to the host's log; the rest is done all the same.
void ApplyPreferences(PreferencesHost& host, const PreferencesModel& model);

// Dialog 154's model on the machine settings, the message folder's profile
// and the OS catalogue (OsCataloguePath()), with the engine's system
// preselected.
OtherSystemsModel OpenOtherSystems(PreferencesHost& host);

// Dialog 154's OK: the profile into the message folder, then the machine
// settings.
void ApplyOtherSystems(const OtherSystemsModel& model);

}  // namespace orn::prefs
