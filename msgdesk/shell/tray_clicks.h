// The tray icon's mouse and balloon events and what the window does with
// them. A single left click opens the tray menu only after the system's
// double-click time has passed without a double click (timer 90); a double
// click or a click on the balloon opens the viewer; a right click opens the
// menu at once.
#pragma once

#include <cstdint>

namespace orn::shell {

// The events as the tray reports them (the values of the system's mouse and
// balloon notifications).
enum class TrayEvent : uint32_t {
  LeftButtonUp = 0x202,
  LeftDoubleClick = 0x203,
  RightButtonUp = 0x205,
  BalloonClicked = 0x405,
};

enum class TrayReaction {
  None,
  StartClickTimer,     // start timer 90 with the double-click time
  ShowViewerRestored,  // ShowViewer, and restore the window if minimised
  ShowViewer,          // ShowViewer
  ShowMenu,            // bring the window forward and show the tray menu
};

class TrayClickTracker {
 public:
  // Any other event value is ignored.
  TrayReaction OnEvent(uint32_t event);
  // Timer 90 ran out: the caller kills it; true when the menu is to show.
  bool OnClickTimer();

 private:
  bool click_timer_pending_ = false;
  bool double_click_seen_ = false;
};

}  // namespace orn::shell
