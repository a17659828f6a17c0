// The Message Center's desktop entry ("msgdesk.desktop"): both its programs
// give it as their application id (the Wayland app id; on X11 the entry
// names the viewer's window class), and its notifications name it, so that
// the desktop shows them under the entry's name and icon.
#pragma once

namespace orn::shell {

inline constexpr const char* kDesktopEntryName = "msgdesk";

}  // namespace orn::shell
