/*
 * Picks where the idle time comes from and installs it. The X server's counter is offered only
 * outside Wayland, and the session bus services follow it. ChooseIdleSource takes the first
 * candidate that suits the session and answers a trial query right now.
 */
#include "platform/desktop/desktop_idle.h"

#include <cstdlib>
#include <cstring>

#include "platform/clock.h"

namespace orn::platform {

bool IsWaylandSession(const char* wayland_display, const char* session_type) {
  // A non-empty WAYLAND_DISPLAY is enough; otherwise XDG_SESSION_TYPE must be exactly "wayland",
  // with case mattering.
  if (wayland_display != nullptr && *wayland_display != '\0') return true;
  return session_type != nullptr && std::strcmp(session_type, "wayland") == 0;
}

std::optional<IdleSourceCandidate> ChooseIdleSource(std::vector<IdleSourceCandidate> candidates,
                                                    bool wayland_session) {
  for (IdleSourceCandidate& candidate : candidates) {
    if (wayland_session && candidate.reads_x_server) continue;
    // A candidate without a query, or whose query gives nothing at this moment, is skipped.
    if (candidate.seconds_idle && candidate.seconds_idle()) return std::move(candidate);
  }
  return std::nullopt;
}

std::string InstallDesktopIdleSource() {
  const bool wayland = IsWaylandSession(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_SESSION_TYPE"));
  std::vector<IdleSourceCandidate> candidates;
  // In a Wayland session an X connection would only start Xwayland for nothing.
  if (!wayland) {
    if (std::optional<IdleSourceCandidate> x_server = XServerIdleCandidate()) candidates.push_back(*x_server);
  }
  for (IdleSourceCandidate& candidate : SessionBusIdleCandidates()) candidates.push_back(std::move(candidate));
  std::optional<IdleSourceCandidate> chosen = ChooseIdleSource(std::move(candidates), wayland);
  if (!chosen) return {};
  // Only the query is captured. If it answers nothing on a later tick, that maps to 0 seconds.
  SetUserIdleSource([query = chosen->seconds_idle] { return query().value_or(0); });
  return chosen->name;
}

}  // namespace orn::platform
