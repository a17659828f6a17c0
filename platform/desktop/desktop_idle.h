// The person's idle time as the desktop tells it, installed as the idle
// source of platform/clock.h. In an X11 session the X server's screen-saver
// counter; in a Wayland session the session's own services (GNOME's idle
// monitor, the org.freedesktop.ScreenSaver service's session idle time),
// never the X server's counter there (Xwayland counts only the input of X
// programs); in an X11 session those services come after the X server.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orn::platform {

// One way of asking for the idle time.
struct IdleSourceCandidate {
  std::string name;  // for the log: where the idle time comes from
  bool reads_x_server = false;
  // Seconds since the last input; nothing when the source does not answer.
  std::function<std::optional<uint32_t>()> seconds_idle;
};

// Whether the session is a Wayland session (its display variable, or the
// session type the login manager set).
bool IsWaylandSession(const char* wayland_display, const char* session_type);

// The first candidate, in the order given, that suits the session and
// answers now; nothing when none does.
std::optional<IdleSourceCandidate> ChooseIdleSource(std::vector<IdleSourceCandidate> candidates,
                                                    bool wayland_session);

// Installs the chosen source with SetUserIdleSource (a source that stops
// answering later gives 0: the person counts as present). Answers its name,
// or an empty text when the desktop offers none: the idle time then stays 0.
std::string InstallDesktopIdleSource();

// The candidates of each kind: the X server's counter (nothing without an
// X display or its screen-saver extension) and the session bus's services.
std::optional<IdleSourceCandidate> XServerIdleCandidate();
std::vector<IdleSourceCandidate> SessionBusIdleCandidates();

}  // namespace orn::platform
