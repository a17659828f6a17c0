/*
 * Maps tray event codes to reactions. Between calls it remembers whether the click timer runs,
 * whether a double click came during it, and whether a balloon click is waiting for its press's
 * left-button event.
 */
#include "msgdesk/shell/tray_clicks.h"

#include <utility>

namespace orn::shell {

TrayReaction TrayClickTracker::OnEvent(uint32_t event) {
  switch (static_cast<TrayEvent>(event)) {
    case TrayEvent::LeftButtonUp:
      // std::exchange clears the balloon flag as it tests it, so only the first left event after a
      // balloon click is absorbed.
      if (std::exchange(balloon_press_, false) || click_timer_pending_) return TrayReaction::None;
      click_timer_pending_ = true;
      double_click_seen_ = false;
      return TrayReaction::StartClickTimer;
    case TrayEvent::LeftDoubleClick:
      if (std::exchange(balloon_press_, false)) return TrayReaction::None;
      double_click_seen_ = true;
      return TrayReaction::ShowViewerRestored;
    case TrayEvent::RightButtonUp:
    case TrayEvent::ContextRequest:
      return TrayReaction::ShowMenu;
    case TrayEvent::BalloonClicked:
      balloon_press_ = true;
      return TrayReaction::ShowViewer;
    case TrayEvent::PrimaryActivation:
      return TrayReaction::ShowViewerRestored;
  }
  return TrayReaction::None;
}

bool TrayClickTracker::OnClickTimer() {
  click_timer_pending_ = false;
  return !double_click_seen_;
}

}  // namespace orn::shell
