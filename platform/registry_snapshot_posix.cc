/*
 * Keeps the machine store's copy for readers in a file beside the store, named by appending
 * ".snapshot" to its path. PublishCopy writes the copy through a pending file that is flushed to
 * disk and then committed. ReadPublishedCopy loads it whole and records a signature of the file
 * read; PublishedCopyStateOf recomputes that signature so callers can notice a newer publication.
 * Failures set the thread's last registry error and answer AccessDenied or StoreError.
 */
#include "platform/registry_snapshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_open_posix.h"
#include "platform/folder_handle.h"
#include "platform/registry_db.h"

namespace orn::platform::registry_internal {
namespace {

constexpr const char* kCopySuffix = ".snapshot";
// Everyone may read the copy, as everyone could read the store before.
constexpr unsigned kCopyMode = 0644;
// A copy larger than this is not loaded (the store holds settings and texts).
constexpr off_t kMaxCopyBytes = off_t{256} << 20;

std::string CopyPath(const std::string& store_path) { return store_path + kCopySuffix; }

// Device and inode tell a replaced file apart even when its size and times match; the nanosecond
// parts catch changes within one second.
std::string StateText(const struct stat& info) {
  return std::to_string(info.st_dev) + "," + std::to_string(info.st_ino) + "," + std::to_string(info.st_size) + "," +
         std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + "," +
         std::to_string(info.st_ctim.tv_sec) + "." + std::to_string(info.st_ctim.tv_nsec);
}

// Seconds decide first, nanoseconds only on equal seconds: {6,1} is newer than {6,0}, {5,900} is
// not.
bool Newer(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

RegStatus Failed(const std::string& store_path, const std::string& doing, const FileStatus& status) {
  SetLastRegistryError("registry store " + store_path + ": " + doing + " failed: " + status.message);
  return status.error == FileError::AccessDenied ? RegStatus::AccessDenied : RegStatus::StoreError;
}

}  // namespace

PublishedCopyState PublishedCopyStateOf(const std::string& store_path) {
  struct stat info {};
  // A missing copy gives "-", which no StateText result equals, so a first publication also
  // changes the state.
  return {stat(CopyPath(store_path).c_str(), &info) == 0 ? StateText(info) : std::string("-")};
}

RegStatus ReadPublishedCopy(const std::string& store_path, std::string* image, PublishedCopyState* state) {
  FileStatus status;
  struct stat info {};
  UniqueFd file = OpenFileAt(CopyPath(store_path), O_RDONLY, 0, &info, &status);
  if (!file.valid()) {
    if (status.error != FileError::NotFound) return Failed(store_path, "reading its published copy", status);
    SetLastRegistryError("registry store " + store_path + ": no copy for readers has been published yet");
    return RegStatus::NotFound;
  }
  // Checked before the buffer is allocated.
  if (info.st_size > kMaxCopyBytes) {
    return Failed(store_path, "reading its published copy", FileStatusFromSystemError(EFBIG));
  }
  std::string bytes(static_cast<size_t>(info.st_size), '\0');
  size_t done = 0;
  while (done < bytes.size()) {
    // pread may return fewer bytes than asked, so the loop resumes at the offset reached; a zero
    // return before the end counts as EIO rather than looping forever.
    const ssize_t got = pread(file.get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      return Failed(store_path, "reading its published copy", FileStatusFromSystemError(got < 0 ? errno : EIO));
    }
    done += static_cast<size_t>(got);
  }
  *image = std::move(bytes);
  // The signature comes from the information taken when this file was opened, so it describes the
  // bytes just read.
  state->signature = StateText(info);
  return RegStatus::Ok;
}

RegStatus PublishCopy(const std::string& store_path, std::string_view image) {
  const PathParts parts = SplitPath(CopyPath(store_path));
  FileStatus status;
  const FolderHandle folder = FolderHandle::Open(parts.folder, false, &status);
  if (!folder.IsOpen()) return Failed(store_path, "publishing its copy for readers", status);
  PendingFile copy(folder, parts.name);
  copy.SetMode(kCopyMode);
  copy.SetFlush(Flush::ToDisk);
  status = copy.Write(image);
  if (status.ok()) status = copy.Commit();
  return status.ok() ? RegStatus::Ok : Failed(store_path, "publishing its copy for readers", status);
}

bool IsPublishedCopyCurrent(const std::string& store_path) {
  struct stat copy {}, store {}, log {};
  if (stat(CopyPath(store_path).c_str(), &copy) != 0 || stat(store_path.c_str(), &store) != 0) return false;
  // A missing log counts as unchanged; a missing copy or store makes the copy not current.
  if (Newer(store.st_mtim, copy.st_mtim)) return false;
  return stat((store_path + "-wal").c_str(), &log) != 0 || !Newer(log.st_mtim, copy.st_mtim);
}

}  // namespace orn::platform::registry_internal
