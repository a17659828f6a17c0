#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/file_open_posix.h"
#include "platform/files.h"
#include "platform/ignore_result.h"
#include "platform/service_lock.h"

namespace orn::platform::service_internal {
namespace {

constexpr mode_t kLockFileMode = 0660;

// The record in the lock file: the owner's account on the first line, the
// time the lock was taken (seconds since the epoch) on the second.
std::string AccountName() {
  if (const passwd* entry = getpwuid(geteuid())) return entry->pw_name;
  return std::to_string(geteuid());
}

flock WholeFile(short type) {
  flock region{};
  region.l_type = type;
  region.l_whence = SEEK_SET;
  return region;
}

bool WriteAll(int fd, const std::string& text) {
  if (ftruncate(fd, 0) != 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    ssize_t wrote = pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[512];
  off_t offset = 0;
  for (;;) {
    ssize_t got = pread(fd, buffer, sizeof buffer, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return text;
    text.append(buffer, static_cast<size_t>(got));
    offset += got;
  }
}

}  // namespace

ServiceError TakeLockFile(const std::string& path, int* fd) {
  *fd = -1;
  size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && !CreateFolders(path.substr(0, slash)).ok()) return ServiceError::RegistryIoFailed;
  // Only accounts that may change the services may open the lock file, so
  // that no other account can hold a lock on it (a read lock would do).
  FileStatus opened;
  struct stat info {};
  int file = OpenFileAt(path, O_RDWR | O_CREAT, kLockFileMode, &info, &opened).Release();
  if (file < 0) {
    return opened.error == FileError::AccessDenied ? ServiceError::AccessDenied : ServiceError::RegistryIoFailed;
  }
  if ((info.st_mode & S_IRWXO) != 0 && info.st_uid == geteuid()) {
    IgnoreResult(fchmod(file, info.st_mode & 0770),
                 "this account owns the file; were it refused, another account's lock could only make the "
                 "lock's taker wait or fail, as a held lock does");
  }
  // An open-file-description lock: it belongs to this descriptor, so a
  // second lock attempt in the same process is refused as well.
  flock region = WholeFile(F_WRLCK);
  if (fcntl(file, F_OFD_SETLK, &region) != 0) {
    int error = errno;
    close(file);
    return error == EAGAIN || error == EACCES ? ServiceError::DatabaseLocked : ServiceError::RegistryIoFailed;
  }
  WriteAll(file, AccountName() + "\n" + std::to_string(std::time(nullptr)) + "\n");
  *fd = file;
  return ServiceError::Ok;
}

void ReleaseLockFile(int fd) {
  WriteAll(fd, "");
  close(fd);  // closing the description drops its lock
}

ServiceError ReadLockFile(const std::string& path, ServiceLockStatus* status) {
  *status = ServiceLockStatus();
  FileStatus opened;
  struct stat info {};
  int file = OpenFileAt(path, O_RDONLY, 0, &info, &opened).Release();
  if (file < 0) return opened.error == FileError::NotFound ? ServiceError::Ok : ServiceError::RegistryIoFailed;
  flock region = WholeFile(F_WRLCK);
  if (fcntl(file, F_OFD_GETLK, &region) != 0) {
    close(file);
    return ServiceError::RegistryIoFailed;
  }
  if (region.l_type != F_UNLCK) {
    std::string record = ReadAll(file);
    size_t line_end = record.find('\n');
    status->locked = true;
    status->owner = record.substr(0, line_end);
    if (line_end != std::string::npos) {
      long long taken = std::atoll(record.c_str() + line_end + 1);
      long long held = static_cast<long long>(std::time(nullptr)) - taken;
      status->duration_seconds = held > 0 ? static_cast<uint32_t>(held) : 0;
    }
  }
  close(file);
  return ServiceError::Ok;
}

}  // namespace orn::platform::service_internal
