// The X server's idle counter (the screen-saver extension).
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <memory>

#include "platform/desktop/desktop_idle.h"

namespace orn::platform {
namespace {

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
struct InfoFree {
  void operator()(XScreenSaverInfo* info) const { XFree(info); }
};

}  // namespace

std::optional<IdleSourceCandidate> XServerIdleCandidate() {
  // The connection is shared by the query for the life of the program.
  Display* opened = XOpenDisplay(nullptr);
  if (opened == nullptr) return std::nullopt;
  // The shared_ptr copies captured by the query keep the display open while any copy of the
  // candidate lives. Each early return below closes it again.
  std::shared_ptr<Display> display(opened, DisplayCloser());
  int event_base = 0;
  int error_base = 0;
  // Without the screen-saver extension there is no counter to read, so there is no candidate.
  if (!XScreenSaverQueryExtension(display.get(), &event_base, &error_base)) return std::nullopt;
  XScreenSaverInfo* allocated = XScreenSaverAllocInfo();
  if (allocated == nullptr) return std::nullopt;
  // Allocated once, reused by every query, and freed with XFree when the last copy of the query
  // goes.
  std::shared_ptr<XScreenSaverInfo> info(allocated, InfoFree());
  return IdleSourceCandidate{"the X server's screen-saver extension", true,
                             [display, info]() -> std::optional<uint32_t> {
                               if (!XScreenSaverQueryInfo(display.get(), DefaultRootWindow(display.get()),
                                                          info.get())) {
                                 return std::nullopt;
                               }
                               // The extension reports milliseconds, and the division truncates:
                               // 1999 ms gives 1 second.
                               return static_cast<uint32_t>(info->idle / 1000);
                             }};
}

}  // namespace orn::platform
