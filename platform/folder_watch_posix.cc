/*
 * Watches one folder through inotify. The constructor makes a non-blocking descriptor and tries
 * the watch at once; Retry adds it later if the folder appeared; Drain empties queued notices so
 * fd() waits for new changes.
 */
#include "platform/folder_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace orn::platform {

FolderWatch::FolderWatch(std::string folder) : folder_(std::move(folder)) {
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  Retry();
}

FolderWatch::~FolderWatch() {
  if (fd_ >= 0) close(fd_);
}

bool FolderWatch::Retry() {
  // No descriptor means nothing can be watched, and an existing watch is not added twice.
  if (fd_ < 0 || watch_ >= 0) return watching();
  watch_ = inotify_add_watch(fd_, folder_.c_str(),
                             IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_ONLYDIR);
  return watching();
}

void FolderWatch::Drain() {
  if (fd_ < 0) return;
  alignas(inotify_event) char buffer[4096];
  // Reads whole buffers until the empty queue answers EAGAIN; an interrupted read is tried again.
  while (read(fd_, buffer, sizeof buffer) > 0 || errno == EINTR) {
  }
}

}  // namespace orn::platform
