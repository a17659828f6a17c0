// The desktop's last-input time as the idle source of platform/clock.h: on
// X11 the screen-saver extension's idle counter.
#pragma once

namespace orn::platform {

// Installs the desktop's idle query with SetUserIdleSource. False when the
// desktop offers none (no X display, or no screen-saver extension): the
// idle time then stays 0 and the user counts as present.
bool InstallDesktopIdleSource();

}  // namespace orn::platform
