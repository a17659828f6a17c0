// Whether the desktop display that the environment names answers, so that a
// program can choose to run with windows or without before its toolkit
// tries to connect (a toolkit that cannot connect ends the process).
#pragma once

namespace orn::platform {

// True when the Wayland display (WAYLAND_DISPLAY, in the runtime folder
// unless it is a path) accepts a connection, or the X display (DISPLAY)
// lets this program open it. False when neither is named or none answers.
// May wait as long as connecting to the display takes (a remote X display
// that does not answer: the network's connection time-out).
bool DisplayAnswers();

}  // namespace orn::platform
