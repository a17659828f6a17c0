// Waking when something in a folder changes: a file written, created,
// renamed into it or deleted. The watcher then looks again at what it cares
// about; the notices themselves carry nothing it relies on.
#pragma once

#include <string>

namespace orn::platform {

class FolderWatch {
 public:
  // Starts watching the folder. When it does not exist yet, or the system
  // offers no watch, watching() is false: Retry later, or look again on a
  // timer.
  explicit FolderWatch(std::string folder);
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  bool watching() const { return watch_ >= 0; }
  // Tries again to watch the folder; answers watching().
  bool Retry();
  // Readable once something changed (-1 when no watch could be made).
  int fd() const { return fd_; }
  // Consumes the pending change notices without blocking.
  void Drain();

 private:
  std::string folder_;
  int fd_ = -1;
  int watch_ = -1;
};

}  // namespace orn::platform
