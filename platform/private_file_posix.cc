#include "platform/private_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace orn::platform {

FileStatus ReadPrivateFile(const std::string& path, std::string* bytes) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return FileStatusFromSystemError(errno);
  if ((info.st_mode & (S_IRGRP | S_IROTH)) != 0) {
    FileStatus status = FileStatusFromSystemError(EACCES);
    status.message = "readable by other users";
    return status;
  }
  return ReadWholeFile(path, bytes);
}

FileStatus WritePrivateFile(const std::string& path, std::string_view bytes) {
  std::string folder = std::filesystem::path(path).parent_path().string();
  std::string temp = (folder.empty() ? std::string(".") : folder) + "/.private.XXXXXX";
  int fd = mkstemp(temp.data());  // created 0600
  if (fd < 0) return FileStatusFromSystemError(errno);
  fchmod(fd, S_IRUSR | S_IWUSR);
  FileStatus status;
  while (!bytes.empty() && status.ok()) {
    ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno != EINTR) status = FileStatusFromSystemError(errno);
      continue;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  if (status.ok() && fsync(fd) != 0) status = FileStatusFromSystemError(errno);
  if (close(fd) != 0 && status.ok()) status = FileStatusFromSystemError(errno);
  if (status.ok() && rename(temp.c_str(), path.c_str()) != 0) status = FileStatusFromSystemError(errno);
  if (!status.ok()) unlink(temp.c_str());
  return status;
}

bool CreatePrivateFolder(const std::string& folder) {
  const std::string parent = std::filesystem::path(folder).parent_path().string();
  if (!parent.empty() && !CreateFolders(parent).ok()) return false;
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat info {};
  if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  if (info.st_uid != getuid()) return false;
  if ((info.st_mode & 0077) != 0 && chmod(folder.c_str(), 0700) != 0) return false;
  return true;
}

}  // namespace orn::platform
