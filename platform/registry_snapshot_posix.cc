#include "platform/registry_snapshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/registry_db.h"

namespace orn::platform::registry_internal {
namespace {

constexpr const char* kCompanionSuffixes[] = {"-wal", "-shm", "-journal"};
// SQLite's shared-lock bytes: while this process holds a read lock on them,
// no writer of the rollback journal can commit and no last connection can
// fold the write-ahead log into the database and delete it.
constexpr off_t kSharedLockFirst = 0x40000000 + 2;
constexpr off_t kSharedLockSize = 510;
constexpr int kCopyAttempts = 200;
constexpr auto kRetryPause = std::chrono::milliseconds(25);

std::string FileStateText(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return "-;";
  return std::to_string(info.st_ino) + "," + std::to_string(info.st_size) + "," +
         std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + "," +
         std::to_string(info.st_ctim.tv_sec) + "." + std::to_string(info.st_ctim.tv_nsec) + ";";
}

// A folder of this user's alone, in the first temporary place that allows it.
bool MakePrivateFolder(std::string* folder) {
  std::error_code error;
  std::string system_temp = std::filesystem::temp_directory_path(error).string();
  for (const std::string& base : {GetFolder(Folder::Temp), system_temp, std::string("/tmp")}) {
    if (base.empty()) continue;
    CreateFolders(base);
    std::string pattern = JoinPath(base, "orn-registry-XXXXXX");
    if (mkdtemp(pattern.data())) {
      *folder = pattern;
      return true;
    }
  }
  return false;
}

// Holds the shared-lock bytes of the store's database while it lives.
class SharedStoreLock {
 public:
  explicit SharedStoreLock(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~SharedStoreLock() {
    if (fd_ >= 0) close(fd_);
  }
  SharedStoreLock(const SharedStoreLock&) = delete;
  SharedStoreLock& operator=(const SharedStoreLock&) = delete;

  bool opened() const { return fd_ >= 0; }
  bool TryLock() {
    struct flock range {};
    range.l_type = F_RDLCK;
    range.l_whence = SEEK_SET;
    range.l_start = kSharedLockFirst;
    range.l_len = kSharedLockSize;
    return fcntl(fd_, F_OFD_SETLK, &range) == 0;
  }

 private:
  int fd_;
};

bool CopyFiles(const std::string& store_path, const std::string& copy_path) {
  if (!CopyFileContents(store_path, copy_path).ok()) return false;
  for (const char* suffix : kCompanionSuffixes) {
    const std::string companion = store_path + suffix;
    if (std::string(suffix) == "-shm" || access(companion.c_str(), F_OK) != 0) continue;
    // The copy's index is rebuilt from its log; the store's is never copied.
    if (!CopyFileContents(companion, copy_path + suffix).ok()) return false;
  }
  return true;
}

}  // namespace

StoreFilesState StoreFilesStateOf(const std::string& store_path) {
  StoreFilesState state;
  state.signature = FileStateText(store_path);
  for (const char* suffix : kCompanionSuffixes) state.signature += FileStateText(store_path + suffix);
  return state;
}

RegStatus CopyStoreFiles(const std::string& store_path, std::string* folder, std::string* copy_path,
                         StoreFilesState* state) {
  SharedStoreLock lock(store_path);
  if (!lock.opened()) {
    SetLastRegistryError("registry store " + store_path + ": cannot be read: " + std::strerror(errno));
    return errno == EACCES ? RegStatus::AccessDenied : RegStatus::StoreError;
  }
  if (!MakePrivateFolder(folder)) {
    SetLastRegistryError("registry store " + store_path + ": no private folder for a copy to read");
    return RegStatus::StoreError;
  }
  *copy_path = JoinPath(*folder, "store.db");
  for (int attempt = 0; attempt < kCopyAttempts; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(kRetryPause);
    if (!lock.TryLock()) continue;  // a writer is committing
    StoreFilesState before = StoreFilesStateOf(store_path);
    if (!CopyFiles(store_path, *copy_path)) break;
    *state = StoreFilesStateOf(store_path);
    if (*state == before) return RegStatus::Ok;
  }
  RemoveStoreCopy(*folder);
  SetLastRegistryError("registry store " + store_path + ": could not be copied for reading (it stayed busy)");
  return RegStatus::StoreError;
}

void RemoveStoreCopy(const std::string& folder) {
  std::error_code error;
  std::filesystem::remove_all(folder, error);
}

}  // namespace orn::platform::registry_internal
