// The space on a file system, and the folder that stands for a drive letter
// of the other OS ("C:") when a program asks about that drive's space.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orn::platform {

struct DiskSpace {
  uint64_t total_bytes = 0;
  uint64_t available_bytes = 0;  // what an unprivileged user may still write
};

// The space of the file system that holds the path. False, with the OS's
// error number in *system_code when given, when it cannot be examined.
bool QueryDiskSpace(const std::string& path, DiskSpace* space, int* system_code = nullptr);

// The folder whose file system stands for a drive ("C:", "c", "D:\"): the
// string value of that drive's name ("C:") under HKEY_LOCAL_MACHINE
// SOFTWARE\ORN\Drives when set; else C: is the root file system ("/") and
// other letters stand for nothing (empty).
std::string DriveRootFolder(std::string_view drive);

}  // namespace orn::platform
