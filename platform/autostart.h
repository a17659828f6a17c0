// Starting a program when the user logs on, as the desktop does it: an
// autostart entry (on this OS a freedesktop ".desktop" file in the user's
// autostart folder: $XDG_CONFIG_HOME/autostart, else ~/.config/autostart;
// below ORN_ROOT when that is set).
#pragma once

#include <string>
#include <string_view>

namespace orn::platform {

// The entry's file for the name ("msgdesk" -> ".../autostart/msgdesk.desktop").
std::string AutostartEntryPath(std::string_view name);

// Writes the entry that starts the program (with no arguments) at logon,
// labelled with display_name and showing the icon of that theme name. The
// entry runs the program as installed: the command of the same name found
// along PATH when that is the running program (a link such as
// /usr/bin/msgdesk), else program_path itself. False when it cannot be
// written or the path cannot be expressed in an entry (a line break in it).
// An entry the person disabled (Hidden=true, X-GNOME-Autostart-enabled=false)
// is left as it is (and true answered).
[[nodiscard]] bool WriteAutostartEntry(std::string_view name, std::string_view display_name, std::string_view program_path,
                         std::string_view icon_name = {});
// Removes the entry; a missing entry is not an error, and an entry the
// person disabled stays (removing it would make the next start write an
// enabled one).
void DeleteAutostartEntry(std::string_view name);
// Whether the entry exists and the person disabled it.
bool AutostartEntryDisabled(std::string_view name);

}  // namespace orn::platform
