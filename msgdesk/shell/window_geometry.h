// The main window's size and place: its first size (the smallest the user
// may make it), and the rectangle saved for the user between runs.
#pragma once

#include <optional>

namespace orn::shell {

struct WindowRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  // False while the desktop has not placed the window yet (it is then
  // centred when shown).
  bool positioned = false;
};

// The window's first size: 430 by 140 dialog units of the 8-point dialog
// font (6 by 13 pixels per four by eight units). It is also the minimum size.
inline constexpr WindowRect kInitialWindowRect{0, 0, 645, 228, false};

inline constexpr const char* kGeometryKey = "Software\\ORN\\Messaging";

// The saved rectangle of HKEY_CURRENT_USER Software\ORN\Messaging ("width",
// "height", "y", "x", decimal strings). Nothing unless all four are present
// and the width is not 0.
std::optional<WindowRect> ReadSavedGeometry();
// Writes the four values ("%i"); a key that cannot be written is skipped.
void SaveGeometry(const WindowRect& rect);

}  // namespace orn::shell
