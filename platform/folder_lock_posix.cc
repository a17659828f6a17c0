#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/file_open_posix.h"
#include "platform/folders.h"
#include "platform/ignore_result.h"
#include "platform/wait_deadline.h"

namespace orn::platform {
namespace {

// Readable by the lock file's owner and group: enough to lock it.
constexpr mode_t kLockFileMode = 0640;

// Opens the folder's lock file, making it when missing; a new one gets
// kLockFileMode whatever this process's file-creation mask.
UniqueFd OpenLockFile(const std::string& path, FileStatus* status) {
  const PathParts parts = SplitPath(path);
  const UniqueFd folder = OpenFolder(AT_FDCWD, parts.folder, false, status);
  if (!folder.valid()) return {};
  struct stat info {};
  UniqueFd file = OpenFileIn(folder.get(), parts.name, O_RDONLY | O_CREAT | O_EXCL, kLockFileMode, &info, status);
  if (file.valid()) {
    IgnoreResult(fchmod(file.get(), kLockFileMode),
                 "the creation mask only takes rights away: the file is at most as open as asked");
    return file;
  }
  if (status->error != FileError::AlreadyExists) return {};
  return OpenFileIn(folder.get(), parts.name, O_RDONLY, 0, &info, status);
}

std::string Seconds(WaitClock::duration waited) {
  const double seconds = std::chrono::duration<double>(waited).count();
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds);
  return text;
}

}  // namespace

// An flock on the lock file's own open description: every holder opens the
// file anew, so holders in one process exclude each other as well.
FolderLock::FolderLock(const std::string& folder, std::chrono::milliseconds limit) {
  const std::string path = JoinPath(folder.empty() ? "." : folder, kFolderLockName);
  const WaitClock::time_point start = WaitClock::now();
  const WaitClock::time_point end = WaitEnd(limit);
  FileStatus status;
  UniqueFd file = OpenLockFile(path, &status);
  if (!file.valid()) {
    failure_ = "the lock " + path + " cannot be used: " + status.message;
    return;
  }
  for (int attempt = 0;; ++attempt) {
    if (flock(file.get(), LOCK_EX | LOCK_NB) == 0) {
      fd_ = file.Release();
      return;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      failure_ = "the lock " + path + " cannot be taken: " + std::strerror(errno);
      return;
    }
    if (!PauseBeforeRetry(attempt, end)) break;
  }
  failure_ = "the lock " + path + " stayed held by another program for " + Seconds(WaitClock::now() - start) + " s";
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) close(fd_);  // releases the lock
}

}  // namespace orn::platform
