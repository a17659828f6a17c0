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

// Writes the entry that starts program_path (with no arguments) at logon,
// labelled with display_name. False when it cannot be written or the path
// cannot be expressed in an entry (a line break in it).
bool WriteAutostartEntry(std::string_view name, std::string_view display_name,
                         std::string_view program_path);
// Removes the entry; a missing entry is not an error.
void DeleteAutostartEntry(std::string_view name);

}  // namespace orn::platform
