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
  AtomicFileWriter writer(path, AtomicFileWriter::Flush::ToDisk, AtomicFileWriter::Access::OwnerOnly);
  writer.Append(bytes);
  return writer.Commit();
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
