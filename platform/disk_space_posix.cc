#include <sys/statvfs.h>

#include <cerrno>

#include "platform/disk_space.h"

namespace orn::platform {

bool QueryDiskSpace(const std::string& path, DiskSpace* space, int* system_code) {
  struct statvfs info {};
  if (path.empty() || statvfs(path.c_str(), &info) != 0) {
    if (system_code) *system_code = path.empty() ? ENOENT : errno;
    return false;
  }
  space->total_bytes = static_cast<uint64_t>(info.f_blocks) * info.f_frsize;
  space->available_bytes = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
  if (system_code) *system_code = 0;
  return true;
}

}  // namespace orn::platform
