// How the platform layer reaches files and folders that other accounts may
// reach too (the shared message folder, /tmp, folders named by settings).
// Internal to the POSIX files of the platform layer.
//
// A path is walked from its start one name at a time. A symbolic link on the
// way, or at the end, is followed only when root or this process's own
// account made it: the rule the kernel applies in shared sticky folders,
// applied to every folder, so that no other account can send a read or a
// write elsewhere. A file is opened without blocking and checked on the open
// descriptor before it is used: only a regular file is taken (a named pipe,
// a device, a socket or a folder is refused), and in a folder that other
// accounts may write, a file with more than one name (a hard link to a file
// elsewhere) is refused as well.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <utility>

#include "platform/files.h"

namespace orn::platform {

// A descriptor that closes itself.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int Release() { return std::exchange(fd_, -1); }
  void Reset();

 private:
  int fd_ = -1;
};

// Whether a file or link that this account meets may be trusted as made by
// this account or by root.
bool IsTrustedOwner(uid_t owner);

// Whether accounts other than root and this one may change what the folder
// holds: it belongs to another account, or its group or everyone may write it.
bool IsSharedFolder(const struct stat& folder);

// The folder part of a path ("." when it has none) and its last name.
struct PathParts {
  std::string folder;
  std::string name;
};
PathParts SplitPath(const std::string& path);

// Opens the folder at path (relative paths start at start_fd, or at the
// current folder for AT_FDCWD), creating missing folders when create is set.
// Links on the way are followed by the rule above.
UniqueFd OpenFolder(int start_fd, std::string_view path, bool create, FileStatus* status);

// Opens the file called name directly in the folder. flags are open's
// (O_TRUNC is applied only once the file has been checked); create_mode
// applies with O_CREAT. *info receives the open file's state.
UniqueFd OpenFileIn(int folder_fd, const std::string& name, int flags, mode_t create_mode, struct stat* info,
                    FileStatus* status);

// The same for a whole path: its folder opened by OpenFolder, then the file.
UniqueFd OpenFileAt(const std::string& path, int flags, mode_t create_mode, struct stat* info, FileStatus* status);

// The status for a name that may not be used, with what was found there.
FileStatus UnsafeName(const std::string& what);

}  // namespace orn::platform
