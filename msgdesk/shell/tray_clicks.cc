#include "msgdesk/shell/tray_clicks.h"

namespace orn::shell {

TrayReaction TrayClickTracker::OnEvent(uint32_t event) {
  switch (static_cast<TrayEvent>(event)) {
    case TrayEvent::LeftButtonUp:
      if (click_timer_pending_) return TrayReaction::None;
      click_timer_pending_ = true;
      double_click_seen_ = false;
      return TrayReaction::StartClickTimer;
    case TrayEvent::LeftDoubleClick:
      double_click_seen_ = true;
      return TrayReaction::ShowViewerRestored;
    case TrayEvent::RightButtonUp:
      return TrayReaction::ShowMenu;
    case TrayEvent::BalloonClicked:
      return TrayReaction::ShowViewer;
  }
  return TrayReaction::None;
}

bool TrayClickTracker::OnClickTimer() {
  click_timer_pending_ = false;
  return !double_click_seen_;
}

}  // namespace orn::shell
