#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/disk_space.h"
#include "platform/folders.h"

namespace orn::platform {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using OpenDir = std::unique_ptr<DIR, DirCloser>;

// The folder named relative to an open folder, as a listing of its own
// (the descriptor goes to the listing). Links are never followed.
OpenDir OpenFolderAt(int parent, const char* name) {
  const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) close(fd);
  return OpenDir(dir);
}

bool IsDotOrDotDot(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

// Deeper folders are not counted (a count cut short); the folders open at
// once are as many as the depth.
constexpr int kMaxCountedDepth = 128;

// Adds what the folder's entries take to the usage, its own folders after
// its files, each opened only when its turn comes.
void CountFolder(DIR* dir, dev_t device, int depth, uint64_t* budget, FolderUsage* usage) {
  std::vector<std::string> folders;
  while (const dirent* entry = readdir(dir)) {
    if (IsDotOrDotDot(entry->d_name)) continue;
    if (*budget == 0) {
      usage->complete = false;
      return;
    }
    --*budget;
    struct stat info {};
    if (fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || info.st_dev != device) continue;
    usage->bytes += static_cast<uint64_t>(info.st_blocks) * 512;
    if (S_ISDIR(info.st_mode)) folders.emplace_back(entry->d_name);
  }
  for (const std::string& name : folders) {
    if (depth + 1 >= kMaxCountedDepth) {
      usage->complete = false;
      return;
    }
    if (OpenDir below = OpenFolderAt(dirfd(dir), name.c_str())) {
      CountFolder(below.get(), device, depth + 1, budget, usage);
    }
    if (!usage->complete) return;
  }
}

}  // namespace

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

FolderUsage MeasureFolderUsage(const std::string& folder, uint64_t max_entries) {
  FolderUsage usage;
  struct stat top {};
  OpenDir dir = OpenFolderAt(AT_FDCWD, folder.c_str());
  if (!dir || fstat(dirfd(dir.get()), &top) != 0) return usage;
  uint64_t budget = max_entries;
  CountFolder(dir.get(), top.st_dev, 0, &budget, &usage);
  return usage;
}

std::vector<std::string> FoldersOnSameFileSystem(const std::string& folder) {
  std::vector<std::string> folders;
  struct stat top {};
  OpenDir dir = OpenFolderAt(AT_FDCWD, folder.c_str());
  if (!dir || fstat(dirfd(dir.get()), &top) != 0) return folders;
  while (const dirent* entry = readdir(dir.get())) {
    if (IsDotOrDotDot(entry->d_name)) continue;
    struct stat info {};
    if (fstatat(dirfd(dir.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode) &&
        info.st_dev == top.st_dev) {
      folders.push_back(JoinPath(folder, entry->d_name));
    }
  }
  std::sort(folders.begin(), folders.end());
  return folders;
}

bool OnSameFileSystem(const std::string& first, const std::string& second) {
  struct stat one {};
  struct stat other {};
  return stat(first.c_str(), &one) == 0 && stat(second.c_str(), &other) == 0 && one.st_dev == other.st_dev;
}

}  // namespace orn::platform
