// The parent of the Message Center's dialogs (the about box, message boxes,
// and the status (210), preferences (130), privacy (149) and other-systems
// (154) dialogs): a hidden widget placed over the main window, so dialogs
// open centred on it and end with the program.
#pragma once

#include <QWidget>
#include <memory>

#include "msgdesk/shell/window_geometry.h"
#include "msgdesk/sync/status_window.h"

namespace orn::desktop {

// Made at the first call (a QApplication must exist).
QWidget* DialogParent();
// Follows the main window's place (a window never placed: the screen's centre).
void PlaceDialogParent(const shell::WindowRect& rect);

// The status window of interactive checks (dialog 210) over the dialog
// parent, as the schedule makes it when the window starts.
std::unique_ptr<sync::StatusWindow> MakeStatusDialog();

}  // namespace orn::desktop
