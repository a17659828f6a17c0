/*
 * Opens a file by name relative to an open folder descriptor with openat, refusing names with a
 * slash, "." and "..", and refusing links through O_NOFOLLOW. It then checks, through fstat on the
 * same descriptor, that what was opened is a regular file, and records its size. On any failure
 * the result is closed and status is set; links and folders report ENOENT, other non-regular files
 * EINVAL. Moves hand the descriptor over and leave the source at -1, so exactly one object closes
 * it.
 */
#include "platform/read_only_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

namespace orn::platform {

ReadOnlyFile::~ReadOnlyFile() {
  if (fd_ >= 0) close(fd_);
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, 0)) {}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
  // Without this check a self-move would close the descriptor it then keeps.
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

ReadOnlyFile ReadOnlyFile::OpenIn(const FolderHandle& folder, std::string_view name, FileStatus* status) {
  *status = {};
  ReadOnlyFile file;
  if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == "..") {
    *status = FileStatusFromSystemError(ENOENT);
    return file;
  }
  // O_NONBLOCK: a fifo planted under the name must not stall the opener.
  int fd = openat(folder.native(), std::string(name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *status = FileStatusFromSystemError(errno == ELOOP ? ENOENT : errno);
    return file;
  }
  // Stored before the checks so that returning an empty object below destroys file, closing the
  // descriptor.
  file.fd_ = fd;
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    *status = FileStatusFromSystemError(errno);
    return ReadOnlyFile();
  }
  if (!S_ISREG(info.st_mode)) {
    *status = FileStatusFromSystemError(S_ISDIR(info.st_mode) ? ENOENT : EINVAL);
    return ReadOnlyFile();
  }
  // Clears O_NONBLOCK again, so later reads on the descriptor use ordinary blocking mode.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  file.size_ = static_cast<uint64_t>(info.st_size);
  return file;
}

int ReadOnlyFile::Release() {
  // Cleared so a released object reports neither an open file nor a size.
  size_ = 0;
  return std::exchange(fd_, -1);
}

}  // namespace orn::platform
