#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/folders.h"
#include "platform/registry_watch.h"

namespace orn::platform {

MachineRegistryWatch::MachineRegistryWatch() {
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  Retry();
}

MachineRegistryWatch::~MachineRegistryWatch() {
  if (fd_ >= 0) close(fd_);
}

bool MachineRegistryWatch::Retry() {
  if (fd_ < 0 || watch_ >= 0) return watching();
  // The store writes its database and journal files in this folder; every
  // committed change touches one of them.
  std::string store = MachineRegistryStorePath();
  std::string folder = store.substr(0, store.find_last_of('/'));
  watch_ = inotify_add_watch(fd_, folder.c_str(), IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE);
  return watching();
}

void MachineRegistryWatch::Drain() {
  if (fd_ < 0) return;
  alignas(inotify_event) char buffer[4096];
  while (read(fd_, buffer, sizeof buffer) > 0 || errno == EINTR) {
  }
}

}  // namespace orn::platform
