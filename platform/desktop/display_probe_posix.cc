/*
 * Checks whether a display named in the environment accepts this program before a toolkit
 * connects. It tries a connect on the Wayland socket first, then a full X open, closing each again
 * at once.
 */
#include "platform/desktop/display_probe.h"

#include <X11/Xlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/folders.h"

namespace orn::platform {
namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool WaylandAnswers() {
  const std::string name = Environment("WAYLAND_DISPLAY");
  if (name.empty()) return false;
  const std::string runtime = Environment("XDG_RUNTIME_DIR");
  // A relative Wayland name needs XDG_RUNTIME_DIR; without it there is no path to try.
  if (name.front() != '/' && runtime.empty()) return false;
  const std::string path = name.front() == '/' ? name : JoinPath(runtime, name);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path plus its terminating null must fit in sun_path, hence >=. A longer path counts as not
  // answering rather than being cut short.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  // The connect only proves the compositor listens, and the socket is closed whether or not it
  // succeeded.
  close(fd);
  return connected;
}

// Opening the display takes the whole handshake, authorisation included,
// as a toolkit's own connection does.
bool X11Answers() {
  if (Environment("DISPLAY").empty()) return false;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  XCloseDisplay(display);
  return true;
}

}  // namespace

bool DisplayAnswers() { return WaylandAnswers() || X11Answers(); }

}  // namespace orn::platform
