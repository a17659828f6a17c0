// Running work on a host's own thread. A component that works on threads of
// its own (the polling engine's control, the direct fetch) reports back by
// posting to the dispatcher its host hands it, never by calling the host from
// another thread; the host's loop (a window's event loop, a command-line
// tool's own loop) runs the work.
#pragma once

#include <functional>

namespace orn::platform {

// Runs work on the host's own thread, in the order posted. Post may be called
// from any thread; the host runs the work later from its loop.
class HostDispatcher {
 public:
  virtual void Post(std::function<void()> work) = 0;

 protected:
  ~HostDispatcher() = default;
};

}  // namespace orn::platform
