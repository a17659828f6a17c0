#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/registry_store.h"

namespace orn::platform::registry_internal {
namespace {

bool MayWrite(const std::filesystem::path& path, int mode) {
  return faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

}  // namespace

bool MayWriteStore(const std::string& path) {
  std::filesystem::path file(path);
  std::error_code error;
  if (std::filesystem::exists(file, error)) {
    // The folder too: the store keeps its journal files beside itself.
    return MayWrite(file, W_OK) && MayWrite(file.parent_path(), W_OK | X_OK);
  }
  // A missing store is created with its folders below the nearest existing one.
  std::filesystem::path folder = file.parent_path();
  while (!folder.empty() && !std::filesystem::exists(folder, error)) {
    if (folder == folder.parent_path()) return false;
    folder = folder.parent_path();
  }
  return !folder.empty() && MayWrite(folder, W_OK | X_OK);
}

bool CreatePrivateStoreFile(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return errno == EEXIST;
  close(fd);
  return true;
}

}  // namespace orn::platform::registry_internal
