#include "platform/desktop/desktop_idle.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <memory>

#include "platform/clock.h"

namespace orn::platform {
namespace {

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
struct InfoFree {
  void operator()(XScreenSaverInfo* info) const { XFree(info); }
};

}  // namespace

bool InstallDesktopIdleSource() {
  // The connection is shared by the query for the life of the program.
  Display* opened = XOpenDisplay(nullptr);
  if (opened == nullptr) return false;
  std::shared_ptr<Display> display(opened, DisplayCloser());
  int event_base = 0;
  int error_base = 0;
  if (!XScreenSaverQueryExtension(display.get(), &event_base, &error_base)) return false;
  XScreenSaverInfo* allocated = XScreenSaverAllocInfo();
  if (allocated == nullptr) return false;
  std::shared_ptr<XScreenSaverInfo> info(allocated, InfoFree());
  SetUserIdleSource([display, info]() -> uint32_t {
    if (!XScreenSaverQueryInfo(display.get(), DefaultRootWindow(display.get()), info.get())) return 0;
    return static_cast<uint32_t>(info->idle / 1000);
  });
  return true;
}

}  // namespace orn::platform
