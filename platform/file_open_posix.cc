#include "platform/file_open_posix.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <deque>

namespace orn::platform {
namespace {

// As many links as the kernel follows on one path.
constexpr int kMaxLinks = 40;
// Folders are held for the *at calls only, which need no right to list them.
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

FileStatus LastError() { return FileStatusFromSystemError(errno); }

// Set once openat2 has answered that this kernel lacks it.
std::atomic<bool> openat2_missing{false};

// Opens path with open's flags and mode in one call when no link lies on the
// way (the usual case); -1 with errno ELOOP when one does, ENOSYS when the
// kernel cannot tell.
int OpenWithoutLinks(int start_fd, const char* path, int flags, mode_t mode) {
  if (openat2_missing.load(std::memory_order_relaxed)) {
    errno = ENOSYS;
    return -1;
  }
  struct open_how how {};
  how.flags = static_cast<uint64_t>(flags);
  how.mode = (flags & O_CREAT) != 0 ? mode : 0;
  how.resolve = RESOLVE_NO_SYMLINKS;
  const int fd = static_cast<int>(syscall(SYS_openat2, start_fd, path, &how, sizeof how));
  if (fd < 0 && errno == ENOSYS) openat2_missing.store(true, std::memory_order_relaxed);
  return fd;
}

// The errors of OpenWithoutLinks after which the path is walked name by
// name: a link on the way, a kernel without the call, or anything the walk
// tells apart better (a named pipe without a reader).
bool WalkAfter(int error) {
  return error == ELOOP || error == ENOSYS || error == EINVAL || error == E2BIG || error == EPERM || error == ENXIO;
}

void PrependNames(std::string_view path, std::deque<std::string>* names) {
  std::deque<std::string> parts;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    parts.emplace_back(path.substr(0, slash));
    path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
  }
  names->insert(names->begin(), parts.begin(), parts.end());
}

// The target of the link called name in the folder; an empty name reads the
// link that the descriptor itself holds (opened with O_PATH | O_NOFOLLOW).
bool ReadLinkTarget(int fd, const std::string& name, std::string* target) {
  char buffer[4096];
  const ssize_t length = readlinkat(fd, name.c_str(), buffer, sizeof buffer);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer) return false;
  target->assign(buffer, static_cast<size_t>(length));
  return true;
}

// The target of a link met on the way (called name in the folder fd, or
// held by fd itself when name is empty), when it may be followed: root or
// this account made it (owner), and the walk has links left. Else false,
// with *status saying why.
bool FollowableTarget(int fd, const std::string& name, std::string_view shown_name, uid_t owner, int* links_left,
                      std::string* target, FileStatus* status) {
  if (!IsTrustedOwner(owner)) {
    *status = UnsafeName("\"" + std::string(shown_name) + "\" is a link that another account made; it is not followed");
    return false;
  }
  if (--*links_left < 0 || !ReadLinkTarget(fd, name, target)) {
    *status = FileStatusFromSystemError(ELOOP);
    return false;
  }
  return true;
}

// Walks the path one name at a time (see the header), counting links
// against *links_left.
UniqueFd WalkToFolder(int start_fd, std::string_view path, bool create, int* links_left, FileStatus* status) {
  std::deque<std::string> names;
  PrependNames(path, &names);
  const bool absolute = !path.empty() && path.front() == '/';
  UniqueFd current(absolute ? open("/", kFolderFlags) : openat(start_fd, ".", kFolderFlags));
  if (!current.valid()) {
    *status = LastError();
    return {};
  }
  while (!names.empty()) {
    const std::string name = std::move(names.front());
    names.pop_front();
    if (name.empty() || name == ".") continue;
    constexpr int kStepFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
    UniqueFd next(openat(current.get(), name.c_str(), kStepFlags));
    if (!next.valid() && errno == ENOENT && create) {
      if (mkdirat(current.get(), name.c_str(), 0777) != 0 && errno != EEXIST) {
        *status = LastError();
        return {};
      }
      next = UniqueFd(openat(current.get(), name.c_str(), kStepFlags));
    }
    struct stat info {};
    if (!next.valid() || fstat(next.get(), &info) != 0) {
      *status = LastError();
      return {};
    }
    if (S_ISLNK(info.st_mode)) {
      std::string target;
      if (!FollowableTarget(next.get(), "", name, info.st_uid, links_left, &target, status)) return {};
      if (target.front() == '/') current = UniqueFd(open("/", kFolderFlags));
      PrependNames(target, &names);
      continue;
    }
    if (!S_ISDIR(info.st_mode)) {
      *status = FileStatusFromSystemError(ENOTDIR);
      return {};
    }
    current = std::move(next);
  }
  return current;
}

UniqueFd OpenFolderCounting(int start_fd, std::string_view path, bool create, int* links_left, FileStatus* status) {
  *status = {};
  const std::string text(path.empty() ? "." : path);
  UniqueFd folder(OpenWithoutLinks(start_fd, text.c_str(), kFolderFlags, 0));
  if (folder.valid()) return folder;
  // Any other failure (but a missing folder to create) is the answer.
  if (!WalkAfter(errno) && !(errno == ENOENT && create)) {
    *status = LastError();
    return {};
  }
  return WalkToFolder(start_fd, path, create, links_left, status);
}

FileStatus NotRegular(const std::string& name, const struct stat& info) {
  if (S_ISDIR(info.st_mode)) return FileStatusFromSystemError(EISDIR);
  const char* kind = S_ISFIFO(info.st_mode)   ? "a named pipe"
                     : S_ISSOCK(info.st_mode) ? "a socket"
                     : S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) ? "a device"
                                                                       : "not a regular file";
  return UnsafeName("\"" + name + "\" is " + kind + "; it is not opened");
}

// The flags every file is opened with: never through a link at its name,
// never waiting (on a named pipe), never becoming the controlling terminal;
// O_TRUNC waits until the file has been checked.
int FileOpenFlags(int flags) { return (flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC; }

// Makes the file just opened (with FileOpenFlags(flags)) ready for use, or
// refuses it: only a regular file, one with other names only outside a
// shared folder (folder_fd, or -1 when that is not known: the file is then
// refused and *retry set, for a caller that knows its folder), no longer
// non-blocking, truncated when asked.
bool CheckOpenedFile(int fd, int folder_fd, const std::string& name, int flags, struct stat* info, bool* retry,
                     FileStatus* status) {
  *retry = false;
  if (fstat(fd, info) != 0) {
    *status = LastError();
    return false;
  }
  if (!S_ISREG(info->st_mode)) {
    *status = NotRegular(name, *info);
    return false;
  }
  struct stat folder {};
  if (info->st_nlink > 1 && (folder_fd < 0 || fstat(folder_fd, &folder) != 0 || IsSharedFolder(folder))) {
    *retry = folder_fd < 0;
    *status = UnsafeName("\"" + name + "\" has more than one name in a folder that other accounts may write; "
                         "it is not opened");
    return false;
  }
  // A regular file is used as any other open file is (the status flags keep
  // O_APPEND; the rest of the flags is not a status flag and is ignored).
  if (fcntl(fd, F_SETFL, FileOpenFlags(flags) & ~O_NONBLOCK) != 0 ||
      ((flags & O_TRUNC) != 0 && ftruncate(fd, 0) != 0)) {
    *status = LastError();
    return false;
  }
  return true;
}

UniqueFd OpenFileCounting(int folder_fd, const std::string& name, int flags, mode_t create_mode, struct stat* info,
                          int* links_left, FileStatus* status) {
  *status = {};
  UniqueFd file(openat(folder_fd, name.c_str(), FileOpenFlags(flags), create_mode));
  if (!file.valid()) {
    const int error = errno;
    struct stat found {};
    const bool examined = fstatat(folder_fd, name.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0;
    if (error == ELOOP && examined && S_ISLNK(found.st_mode)) {
      std::string target;
      if (!FollowableTarget(folder_fd, name, name, found.st_uid, links_left, &target, status)) return {};
      const PathParts parts = SplitPath(target);
      UniqueFd target_folder = OpenFolderCounting(folder_fd, parts.folder, false, links_left, status);
      if (!target_folder.valid()) return {};
      return OpenFileCounting(target_folder.get(), parts.name, flags, create_mode, info, links_left, status);
    }
    // A named pipe without a reader, or a socket, cannot be opened for writing.
    *status = error == ENXIO && examined ? NotRegular(name, found) : FileStatusFromSystemError(error);
    return {};
  }
  bool retry = false;
  return CheckOpenedFile(file.get(), folder_fd, name, flags, info, &retry, status) ? std::move(file) : UniqueFd();
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    Reset();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void UniqueFd::Reset() {
  if (fd_ >= 0) close(std::exchange(fd_, -1));
}

bool IsTrustedOwner(uid_t owner) { return owner == 0 || owner == geteuid(); }

bool IsSharedFolder(const struct stat& folder) {
  return !IsTrustedOwner(folder.st_uid) || (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

PathParts SplitPath(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

FileStatus UnsafeName(const std::string& what) {
  FileStatus status;
  status.error = FileError::Unsafe;
  status.message = what;
  return status;
}

UniqueFd OpenFolder(int start_fd, std::string_view path, bool create, FileStatus* status) {
  int links_left = kMaxLinks;
  return OpenFolderCounting(start_fd, path, create, &links_left, status);
}

UniqueFd OpenFileIn(int folder_fd, const std::string& name, int flags, mode_t create_mode, struct stat* info,
                    FileStatus* status) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    *status = FileStatusFromSystemError(name.empty() ? ENOENT : EISDIR);
    return {};
  }
  int links_left = kMaxLinks;
  return OpenFileCounting(folder_fd, name, flags, create_mode, info, &links_left, status);
}

UniqueFd OpenFileAt(const std::string& path, int flags, mode_t create_mode, struct stat* info, FileStatus* status) {
  // The usual path, without links, in one call; the walk below for the rest.
  *status = {};
  UniqueFd file(OpenWithoutLinks(AT_FDCWD, path.c_str(), FileOpenFlags(flags), create_mode));
  if (file.valid()) {
    bool retry = false;
    if (CheckOpenedFile(file.get(), -1, path, flags, info, &retry, status)) return file;
    if (!retry) return {};
  } else if (!WalkAfter(errno)) {
    *status = LastError();
    return {};
  }
  const PathParts parts = SplitPath(path);
  UniqueFd folder = OpenFolder(AT_FDCWD, parts.folder, false, status);
  if (!folder.valid()) return {};
  return OpenFileIn(folder.get(), parts.name, flags, create_mode, info, status);
}

}  // namespace orn::platform
