/*
 * Reads and writes secret files and makes per-user folders. Reading refuses a file that others may
 * read or that another owner holds. Writing goes through an owner-only atomic writer flushed to
 * disk. A folder is accepted only once it is a real directory, owned by this user and closed to
 * everyone else.
 */
#include "platform/private_file.h"
#include "platform/file_open_posix.h"
#include "platform/files_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <limits>

namespace orn::platform {

FileStatus ReadPrivateFile(const std::string& path, std::string* bytes) {
  FileStatus status;
  struct stat info {};
  const UniqueFd file = OpenFileAt(path, O_RDONLY, 0, &info, &status);
  if (!file.valid()) return status;
  // Judged by the file opened, not by a name that may change meanwhile.
  const char* refusal = (info.st_mode & (S_IRGRP | S_IROTH)) != 0 ? "readable by other users"
                        : !IsTrustedOwner(info.st_uid)               ? "owned by another user"
                                                                     : nullptr;
  if (refusal) {
    status = FileStatusFromSystemError(EACCES);
    status.message = refusal;
    return status;
  }
  // Private files are read whole, with no cap on their size.
  return ReadOpenFile(file.get(), info, std::numeric_limits<uint64_t>::max(), bytes);
}

FileStatus WritePrivateFile(const std::string& path, std::string_view bytes) {
  AtomicFileWriter writer(path, AtomicFileWriter::Flush::ToDisk, AtomicFileWriter::Access::OwnerOnly);
  const FileStatus written = writer.Append(bytes);
  return written.ok() ? writer.Commit() : written;
}

bool CreatePrivateFolder(const std::string& folder) {
  const std::string parent = std::filesystem::path(folder).parent_path().string();
  if (!parent.empty() && !CreateFolders(parent).ok()) return false;
  // An existing folder is allowed here, because the checks below judge it as it stands.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat info {};
  // lstat does not follow a link, so a link in the folder's place is not a directory and is
  // refused.
  if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  if (info.st_uid != getuid()) return false;
  // Only group or other bits lead to a change: 0755 becomes 0700, while 0700 is left alone.
  if ((info.st_mode & 0077) != 0 && chmod(folder.c_str(), 0700) != 0) return false;
  return true;
}

}  // namespace orn::platform
