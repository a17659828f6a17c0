#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/file_open_posix.h"
#include "platform/ignore_result.h"
#include "platform/registry_store.h"

namespace orn::platform::registry_internal {
namespace {

// The store's own file and the journal files SQLite keeps beside it.
constexpr const char* kStoreFileSuffixes[] = {"", "-wal", "-shm", "-journal"};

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

bool CreateStoreFile(const std::string& path, StoreKind kind) {
  const mode_t mode = kind == StoreKind::User ? 0600 : 0660;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return errno == EEXIST;
  close(fd);
  return true;
}

void KeepStoreFromOthers(const std::string& path) {
  for (const char* suffix : kStoreFileSuffixes) {
    const std::string file = path + suffix;
    UniqueFd handle(open(file.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!handle.valid() || fstat(handle.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != geteuid() || (info.st_mode & S_IRWXO) == 0) {
      continue;
    }
    // The file itself, through its descriptor: never a link's target.
    const std::string self = "/proc/self/fd/" + std::to_string(handle.get());
    IgnoreResult(chmod(self.c_str(), info.st_mode & 07770),
                 "this account owns the file (checked above); were it refused, another account's lock "
                 "could only make a writer wait its bounded time");
  }
}

}  // namespace orn::platform::registry_internal
