/*
 * A present modern tray decides the kind before X11 is considered, and an old-style kind counts as
 * shown only while such a tray was found. OnModernTray compares the kind before and after, so a
 * modern tray arriving on X11 reports a change from OldStyle.
 */
#include "msgdesk/shell/tray_kind.h"

namespace orn::shell {

TrayKind TrayKindTracker::kind() const {
  if (modern_present_) return TrayKind::StatusNotifier;
  return x11_ ? TrayKind::OldStyle : TrayKind::None;
}

bool TrayKindTracker::shown() const {
  switch (kind()) {
    case TrayKind::StatusNotifier:
      return true;
    case TrayKind::OldStyle:
      return old_style_present_;
    case TrayKind::None:
      return false;
  }
  return false;
}

std::string TrayKindTracker::Description() const {
  if (!shown()) return "no system tray is available; running without the tray icon";
  return kind() == TrayKind::StatusNotifier ? "the tray icon is shown by the desktop's status notifier host"
                                            : "the tray icon is shown in the system tray";
}

bool TrayKindTracker::OnModernTray(bool present) {
  const TrayKind before = kind();
  modern_present_ = present;
  return kind() != before;
}

}  // namespace orn::shell
