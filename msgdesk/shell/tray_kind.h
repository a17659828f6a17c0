// Which notification area holds the Message Center's icon, followed as trays
// come and go: a modern tray (a StatusNotifierItem host, announced by the
// session's status-notifier watcher) wherever one runs, on X11 and Wayland
// alike; otherwise, on X11 only, the old-style (XEmbed) system tray, whose
// icon shows while such a tray runs; otherwise none.
#pragma once

#include <string>

namespace orn::shell {

enum class TrayKind {
  None,            // no tray can hold the icon (Wayland without a modern tray)
  OldStyle,        // the XEmbed system tray of X11
  StatusNotifier,  // a StatusNotifierItem host
};

class TrayKindTracker {
 public:
  // x11: the program draws on an X11 display (only there an old-style tray
  // can exist).
  explicit TrayKindTracker(bool x11) : x11_(x11) {}

  TrayKind kind() const;
  // Whether the person sees the icon now.
  bool shown() const;
  // The line that tells whoever started the program where the icon is; it
  // changes only when the kind or the visibility does.
  std::string Description() const;

  // A modern tray came (true) or went (false). True when the kind changed.
  bool OnModernTray(bool present);
  // An old-style tray was found (true) or not (false) on the display.
  void OnOldStyleTray(bool present) { old_style_present_ = present; }

 private:
  bool x11_;
  bool modern_present_ = false;
  bool old_style_present_ = false;
};

}  // namespace orn::shell
