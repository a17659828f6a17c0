#include "platform/private_file.h"

#include <sys/stat.h>

#include <cerrno>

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

}  // namespace orn::platform
