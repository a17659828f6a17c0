#include "platform/folder_handle.h"
#include "platform/file_open_posix.h"
#include "platform/files_posix.h"
#include "platform/ignore_result.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <utility>

namespace orn::platform {
namespace {

constexpr int kTempNameAttempts = 16;

// Hidden names of pending files: "." + the final name (at most
// kTempNameKeeps bytes of it) + kPendingMarker + kPendingSuffixLength random
// letters and digits. Only pending files are named so, which lets a later
// run tell the leftovers of a killed writer from anything else.
constexpr size_t kTempNameKeeps = 200;
constexpr std::string_view kPendingMarker = ".orn-";
constexpr size_t kPendingSuffixLength = 8;
constexpr char kSuffixCharacters[] = "0123456789abcdefghijklmnopqrstuvwxyz";

FileStatus LastError() { return FileStatusFromSystemError(errno); }

// A hidden name beside the final one that no other writer picks.
std::string TempNameFor(const std::string& name) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  std::string suffix(kPendingSuffixLength, '0');
  for (char& c : suffix) c = kSuffixCharacters[random() % (sizeof kSuffixCharacters - 1)];
  return "." + name.substr(0, kTempNameKeeps) + std::string(kPendingMarker) + suffix;
}

bool IsPendingName(std::string_view name) {
  const size_t tail = kPendingMarker.size() + kPendingSuffixLength;
  if (name.size() <= tail + 1 || name.front() != '.') return false;
  const std::string_view suffix = name.substr(name.size() - kPendingSuffixLength);
  return name.substr(name.size() - tail, kPendingMarker.size()) == kPendingMarker &&
         suffix.find_first_not_of(kSuffixCharacters) == std::string_view::npos;
}

// Marks the pending file as being written: a later run removes a leftover
// only when no writer holds it any more.
void HoldWhileWriting(int fd) {
  IgnoreResult(flock(fd, LOCK_EX | LOCK_NB), "a file just made is held by no one else: the lock is granted");
}

// Removes the leftover of a killed writer of this account called name in the
// folder; false when it is not one (a file being written holds its lock).
bool RemoveLeftover(int folder_fd, const std::string& name) {
  UniqueFd file(openat(folder_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat info {}, now {};
  if (!file.valid() || fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
      flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
    return false;
  }
  // The name must still be the file examined.
  if (fstatat(folder_fd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_ino != info.st_ino ||
      now.st_dev != info.st_dev) {
    return false;
  }
  return unlinkat(folder_fd, name.c_str(), 0) == 0;
}

// A file without a name in the folder, where the file system supports it and
// it can later be linked in through /proc.
int OpenUnnamed(int folder_fd, unsigned mode) {
  static const bool linkable = access("/proc/self/fd", X_OK) == 0;
  if (!linkable) return -1;
  return openat(folder_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
}

}  // namespace

FolderHandle::~FolderHandle() {
  if (fd_ >= 0) close(fd_);
}

FolderHandle::FolderHandle(FolderHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FolderHandle FolderHandle::Open(const std::string& path, bool create, FileStatus* status) {
  return FolderHandle(OpenFolder(AT_FDCWD, path.empty() ? "." : path, create, status).Release());
}

FolderHandle FolderHandle::OpenBelow(std::string_view relative, bool create, FileStatus* status) const {
  *status = {};
  if (fd_ < 0) {
    *status = FileStatusFromSystemError(EBADF);
    return {};
  }
  if (!relative.empty() && relative.front() == '/') {
    *status = FileStatusFromSystemError(EINVAL);
    return {};
  }
  FolderHandle current(fcntl(fd_, F_DUPFD_CLOEXEC, 0));
  if (!current.IsOpen()) {
    *status = LastError();
    return {};
  }
  while (!relative.empty()) {
    size_t slash = relative.find('/');
    std::string part(relative.substr(0, slash));
    relative.remove_prefix(slash == std::string_view::npos ? relative.size() : slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      *status = FileStatusFromSystemError(EINVAL);
      return {};
    }
    constexpr int kFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = openat(current.fd_, part.c_str(), kFlags);
    if (fd < 0 && errno == ENOENT && create) {
      if (mkdirat(current.fd_, part.c_str(), 0777) != 0 && errno != EEXIST) {
        *status = LastError();
        return {};
      }
      fd = openat(current.fd_, part.c_str(), kFlags);
    }
    if (fd < 0) {
      *status = LastError();  // ELOOP: a link; ENOTDIR: not a folder
      return {};
    }
    current = FolderHandle(fd);
  }
  return current;
}

FileStatus FolderHandle::RemoveFile(std::string_view name) const {
  if (unlinkat(fd_, std::string(name).c_str(), 0) != 0) return LastError();
  return {};
}

FileStatus FolderHandle::RemoveEmptyFolder(std::string_view relative) const {
  size_t slash = relative.rfind('/');
  std::string name(slash == std::string_view::npos ? relative : relative.substr(slash + 1));
  FileStatus status;
  FolderHandle parent = OpenBelow(slash == std::string_view::npos ? std::string_view() : relative.substr(0, slash),
                                  false, &status);
  if (!status.ok()) return status;
  if (name.empty() || name == "." || name == "..") return FileStatusFromSystemError(EINVAL);
  if (unlinkat(parent.fd_, name.c_str(), AT_REMOVEDIR) != 0) return LastError();
  return {};
}

bool FolderHandle::HasFolder(std::string_view name) const {
  struct stat info {};
  return fstatat(fd_, std::string(name).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
}

std::vector<std::string> FolderHandle::RemovePendingLeftovers() const {
  std::vector<std::string> removed;
  DIR* listing = fd_ < 0 ? nullptr : fdopendir(openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listing) return removed;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (IsPendingName(name) && RemoveLeftover(fd_, name)) removed.push_back(name);
  }
  closedir(listing);
  return removed;
}

FileState FolderHandle::RegularFileState(std::string_view name) const {
  struct stat info {};
  if (fstatat(fd_, std::string(name).c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) return {};
  return FileStateOf(info);
}

FileStatus FolderHandle::ReadRegularFile(std::string_view name, size_t max_bytes, std::string* bytes,
                                         FileState* state) const {
  bytes->clear();
  *state = {};
  const int fd = openat(fd_, std::string(name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return LastError();  // ELOOP: a link
  struct stat info {};
  FileStatus status;
  if (fstat(fd, &info) != 0) {
    status = LastError();
  } else if (!S_ISREG(info.st_mode)) {
    status = FileStatusFromSystemError(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
  } else if (static_cast<uint64_t>(info.st_size) > max_bytes) {
    status = FileStatusFromSystemError(EFBIG);
  } else {
    bytes->resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < bytes->size()) {
      ssize_t got = read(fd, bytes->data() + done, bytes->size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<size_t>(got);
    }
    bytes->resize(done);  // a file cut short while read gives what it had
    *state = FileStateOf(info);
  }
  close(fd);
  if (!status.ok()) bytes->clear();
  return status;
}

PendingFile::PendingFile(const FolderHandle& folder, std::string name, unsigned create_mode)
    : folder_fd_(folder.IsOpen() ? fcntl(folder.native(), F_DUPFD_CLOEXEC, 0) : -1), name_(std::move(name)) {
  if (folder_fd_ < 0) {
    status_ = FileStatusFromSystemError(folder.IsOpen() ? errno : EBADF);
    return;
  }
  if (name_.empty() || name_.find('/') != std::string::npos || name_ == "." || name_ == "..") {
    status_ = FileStatusFromSystemError(EINVAL);
    return;
  }
  fd_ = OpenUnnamed(folder_fd_, create_mode);
  if (fd_ >= 0) {
    HoldWhileWriting(fd_);
    return;
  }
  // The file system cannot hold a file without a name: a hidden one it is.
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    temp_name_ = TempNameFor(name_);
    fd_ = openat(folder_fd_, temp_name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                 create_mode);
    if (fd_ >= 0 || errno != EEXIST) break;
  }
  if (fd_ < 0) {
    status_ = LastError();
    temp_name_.clear();
    return;
  }
  HoldWhileWriting(fd_);
}

PendingFile::~PendingFile() {
  Discard();
  if (folder_fd_ >= 0) close(folder_fd_);
}

void PendingFile::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temp_name_.empty()) unlinkat(folder_fd_, temp_name_.c_str(), 0);
  temp_name_.clear();
}

FileStatus PendingFile::Write(std::string_view bytes) {
  if (status_.ok() && fd_ < 0) status_ = FileStatusFromSystemError(EBADF);
  if (status_.ok()) status_ = WriteAll(fd_, bytes);
  return status_;
}

FileStatus PendingFile::Commit() {
  if (status_.ok() && fd_ < 0) status_ = FileStatusFromSystemError(EBADF);
  if (status_.ok() && mode_ && fchmod(fd_, *mode_) != 0) status_ = LastError();
  if (status_.ok() && mtime_) {
    auto since_epoch = mtime_->time_since_epoch();
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
    auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds);
    struct timespec times[2] = {{0, UTIME_OMIT}, {seconds.count(), nanoseconds.count()}};
    if (futimens(fd_, times) != 0) status_ = LastError();
  }
  if (status_.ok() && flush_ == Flush::ToDisk && fsync(fd_) != 0) status_ = LastError();
  // The unnamed file gets a hidden name first: a link cannot replace a name.
  if (status_.ok() && temp_name_.empty()) {
    std::string self = "/proc/self/fd/" + std::to_string(fd_);
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
      temp_name_ = TempNameFor(name_);
      if (linkat(AT_FDCWD, self.c_str(), folder_fd_, temp_name_.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
      int error = errno;
      temp_name_.clear();
      if (error != EEXIST) {
        status_ = FileStatusFromSystemError(error);
        break;
      }
    }
    if (status_.ok() && temp_name_.empty()) status_ = FileStatusFromSystemError(EEXIST);
  }
  // A second descriptor keeps the writer's hold until the file has its name.
  const UniqueFd hold(status_.ok() ? fcntl(fd_, F_DUPFD_CLOEXEC, 0) : -1);
  if (status_.ok() && close(std::exchange(fd_, -1)) != 0) status_ = LastError();
  // A folder in the way makes the rename fail with EISDIR.
  if (status_.ok()) {
    if (renameat(folder_fd_, temp_name_.c_str(), folder_fd_, name_.c_str()) != 0) {
      status_ = LastError();
    } else {
      temp_name_.clear();
    }
  }
  Discard();
  return status_;
}

}  // namespace orn::platform
