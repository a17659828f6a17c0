#include "platform/exclusive_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace orn::platform {
namespace {

// An flock on its own descriptor: held against every other open file
// description, including a second one in this process.
bool TryHold(int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0; }

}  // namespace

ExclusiveWriteFile::~ExclusiveWriteFile() { Close(); }

FileStatus ExclusiveWriteFile::Create(const std::string& path) {
  Close();
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return FileStatusFromSystemError(errno);
  if (!TryHold(fd)) {
    int code = errno == EWOULDBLOCK ? EACCES : errno;
    close(fd);
    return FileStatusFromSystemError(code);
  }
  if (ftruncate(fd, 0) != 0) {
    FileStatus status = FileStatusFromSystemError(errno);
    close(fd);
    return status;
  }
  fd_ = fd;
  return {};
}

FileStatus ExclusiveWriteFile::Append(std::string_view bytes) {
  if (fd_ < 0) return FileStatusFromSystemError(EBADF);
  while (!bytes.empty()) {
    ssize_t written = write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return FileStatusFromSystemError(errno);
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return {};
}

void ExclusiveWriteFile::Close() {
  if (fd_ >= 0) {
    close(fd_);  // releases the hold
    fd_ = -1;
  }
}

bool ExclusiveWriteFile::IsHeld(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool free = TryHold(fd);
  close(fd);
  return !free;
}

}  // namespace orn::platform
