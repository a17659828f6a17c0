#include "platform/exclusive_file.h"
#include "platform/file_open_posix.h"
#include "platform/files_posix.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace orn::platform {
namespace {

// An flock on its own descriptor: held against every other open file
// description, including a second one in this process.
bool TryHold(int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0; }

bool IsHeldIn(int folder_fd, const std::string& name) {
  FileStatus status;
  struct stat info {};
  UniqueFd file = OpenFileIn(folder_fd, name, O_RDONLY, 0, &info, &status);
  return file.valid() && !TryHold(file.get());
}

}  // namespace

ExclusiveWriteFile::~ExclusiveWriteFile() { Close(); }

FileStatus ExclusiveWriteFile::Create(const std::string& path) {
  Close();
  FileStatus status;
  const PathParts parts = SplitPath(path);
  const UniqueFd folder = OpenFolder(AT_FDCWD, parts.folder, false, &status);
  if (!folder.valid()) return status;
  if (IsHeldIn(folder.get(), parts.name)) return FileStatusFromSystemError(EACCES);
  // Whatever holds the name (an older file, a link, a pipe) gives way to a
  // new file of this writer's own; a folder stays and the file is not made.
  if (unlinkat(folder.get(), parts.name.c_str(), 0) != 0 && errno != ENOENT) {
    return FileStatusFromSystemError(errno);
  }
  struct stat info {};
  UniqueFd file = OpenFileIn(folder.get(), parts.name, O_RDWR | O_CREAT | O_EXCL | O_APPEND, 0644, &info, &status);
  if (!file.valid()) return status;
  if (!TryHold(file.get())) return FileStatusFromSystemError(EACCES);
  fd_ = file.Release();
  return {};
}

FileStatus ExclusiveWriteFile::Append(std::string_view bytes) {
  return fd_ < 0 ? FileStatusFromSystemError(EBADF) : WriteAll(fd_, bytes);
}

void ExclusiveWriteFile::Close() {
  if (fd_ >= 0) {
    close(fd_);  // releases the hold
    fd_ = -1;
  }
}

bool ExclusiveWriteFile::IsHeld(const std::string& path) {
  FileStatus status;
  const PathParts parts = SplitPath(path);
  const UniqueFd folder = OpenFolder(AT_FDCWD, parts.folder, false, &status);
  return folder.valid() && IsHeldIn(folder.get(), parts.name);
}

}  // namespace orn::platform
