#include "platform/file_open_posix.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <deque>

namespace orn::platform {
namespace {

// As many links as the kernel follows on one path.
constexpr int kMaxLinks = 40;
// Folders are held for the *at calls only, which need no right to list them.
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

FileStatus LastError() { return FileStatusFromSystemError(errno); }

// The folder at path in one call when no link lies on the way (the usual
// case); -1 with errno ELOOP when one does.
int OpenFolderWithoutLinks(int start_fd, std::string_view path) {
  struct open_how how {};
  how.flags = kFolderFlags;
  how.resolve = RESOLVE_NO_SYMLINKS;
  const std::string text(path.empty() ? "." : path);
  return static_cast<int>(syscall(SYS_openat2, start_fd, text.c_str(), &how, sizeof how));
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
  UniqueFd folder(OpenFolderWithoutLinks(start_fd, path));
  if (folder.valid()) return folder;
  // Anything but a link on the way (or a missing folder to create) is the
  // answer as it stands; a kernel without openat2 is walked as well.
  const bool walk = errno == ELOOP || errno == ENOSYS || errno == EINVAL || errno == E2BIG || errno == EPERM ||
                    (errno == ENOENT && create);
  if (!walk) {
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

UniqueFd OpenFileCounting(int folder_fd, const std::string& name, int flags, mode_t create_mode, struct stat* info,
                          int* links_left, FileStatus* status) {
  *status = {};
  const bool truncate = (flags & O_TRUNC) != 0;
  const int open_flags = (flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  UniqueFd file(openat(folder_fd, name.c_str(), open_flags, create_mode));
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
  if (fstat(file.get(), info) != 0) {
    *status = LastError();
    return {};
  }
  if (!S_ISREG(info->st_mode)) {
    *status = NotRegular(name, *info);
    return {};
  }
  struct stat folder {};
  if (info->st_nlink > 1 && (fstat(folder_fd, &folder) != 0 || IsSharedFolder(folder))) {
    *status = UnsafeName("\"" + name + "\" has more than one name in a folder that other accounts may write; "
                         "it is not opened");
    return {};
  }
  // A regular file is used as any other open file is (the status flags keep
  // O_APPEND; the rest of open_flags is not a status flag and is ignored).
  if (fcntl(file.get(), F_SETFL, open_flags & ~O_NONBLOCK) != 0 ||
      (truncate && ftruncate(file.get(), 0) != 0)) {
    *status = LastError();
    return {};
  }
  return file;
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
  const PathParts parts = SplitPath(path);
  UniqueFd folder = OpenFolder(AT_FDCWD, parts.folder, false, status);
  if (!folder.valid()) return {};
  return OpenFileIn(folder.get(), parts.name, flags, create_mode, info, status);
}

}  // namespace orn::platform
