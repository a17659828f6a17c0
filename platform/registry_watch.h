// Waking when the machine hive changes, as a service that waits for its keys
// to change does. Any write to the machine store by any process wakes the
// watch; the watcher then reads again what it cares about.
#pragma once

namespace orn::platform {

class MachineRegistryWatch {
 public:
  // Starts watching. When the store's folder does not exist yet, or the
  // system offers no watch, watching() is false: Retry later, or read again
  // on a timer.
  MachineRegistryWatch();
  ~MachineRegistryWatch();
  MachineRegistryWatch(const MachineRegistryWatch&) = delete;
  MachineRegistryWatch& operator=(const MachineRegistryWatch&) = delete;

  bool watching() const { return watch_ >= 0; }
  // Tries again to watch the store's folder; answers watching().
  bool Retry();
  // Readable once something changed (-1 when no watch could be made).
  int fd() const { return fd_; }
  // Consumes the pending change notices without blocking.
  void Drain();

 private:
  int fd_ = -1;
  int watch_ = -1;
};

}  // namespace orn::platform
