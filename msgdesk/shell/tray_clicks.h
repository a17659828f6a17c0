// The tray icon's mouse and balloon events and what the window does with
// them. A single left click opens the tray menu only after the system's
// double-click time has passed without a double click (timer 90); a double
// click or a click on the balloon opens the viewer; a right click opens the
// menu at once.
//
// A modern tray (a StatusNotifierItem host) reports no clicks, only what the
// person asked for: its primary activation (a left click there) opens the
// viewer, as the double click does on the old-style tray, and its context
// request (a right click there) opens the menu at once.
#pragma once

#include <cstdint>

namespace orn::shell {

// The events as the tray reports them (the values of the system's mouse and
// balloon notifications, and the two requests of a modern tray).
enum class TrayEvent : uint32_t {
  LeftButtonUp = 0x202,
  LeftDoubleClick = 0x203,
  RightButtonUp = 0x205,
  BalloonClicked = 0x405,
  PrimaryActivation = 0x10001,
  ContextRequest = 0x10002,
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
  // Every event of one press of the mouse has been reported. The old-style
  // tray reports a press on the icon while its balloon shows as a click on
  // the balloon and then as a click on the icon: the one left-button event
  // that follows a balloon click within its press counts as that balloon
  // click, not as a click of its own (which would open the menu as well).
  void OnPressReported() { balloon_press_ = false; }

 private:
  bool click_timer_pending_ = false;
  bool double_click_seen_ = false;
  bool balloon_press_ = false;
};

}  // namespace orn::shell
