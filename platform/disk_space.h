// The space on a file system, the folder that stands for a drive letter of
// the other OS ("C:") when a program asks about that drive's space, and what
// the folders on a file system take of it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// What the files below a folder take on the disk, counted without following
// links or leaving the folder's file system, from at most max_entries
// entries; complete is false when the count stopped there. Folders that
// cannot be read are left out.
struct FolderUsage {
  uint64_t bytes = 0;
  bool complete = true;
};
FolderUsage MeasureFolderUsage(const std::string& folder, uint64_t max_entries);

// The folders directly in the folder that lie on its file system (links and
// other file systems mounted there left out), as full paths, sorted.
std::vector<std::string> FoldersOnSameFileSystem(const std::string& folder);

// Whether both paths exist and lie on one file system.
bool OnSameFileSystem(const std::string& first, const std::string& second);

}  // namespace orn::platform
