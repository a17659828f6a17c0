/*
 * Carries out the operations of files.h on POSIX by first turning a path into an open folder
 * descriptor and a last name, walked as file_open_posix.h describes, then acting on that name
 * through the *at calls, so the folder that was checked is the one acted on. Failures travel as
 * FileStatus values mapped from errno by FileStatusFromSystemError. Atomic writes go through a
 * PendingFile in the target's folder, and AppendingFile keeps the state read when it opened the
 * file until its first Append.
 */
#include "platform/files.h"
#include "platform/file_open_posix.h"
#include "platform/files_posix.h"
#include "platform/folder_handle.h"
#include "platform/ignore_result.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

namespace orn::platform {
namespace {

// errno is read at once, so this must be called before any other call can change it.
FileStatus LastError() { return FileStatusFromSystemError(errno); }

// A name and the folder that holds it, opened as file_open_posix.h walks.
struct NameInFolder {
  UniqueFd folder;
  std::string name;
};

// The folder is opened without creating anything. When that fails, *status says why and the folder
// is invalid, but the name is still returned, so callers test the status before using the folder.
// For example, "/a/b/c.txt" gives the folder "/a/b" and the name "c.txt".
NameInFolder OpenNameAt(const std::string& path, FileStatus* status) {
  const PathParts parts = SplitPath(path);
  return {OpenFolder(AT_FDCWD, parts.folder, false, status), parts.name};
}

// The open flags of a C stream mode ("rb", "w+", "ab", ...); -1 when unknown.
int OpenFlagsOf(std::string_view mode) {
  // Only the first letter picks the access, and a '+' anywhere makes it read-write, so "r+b" and
  // "rb+" both give O_RDWR. An empty mode or an unknown letter gives -1.
  const bool update = mode.find('+') != std::string_view::npos;
  switch (mode.empty() ? '\0' : mode.front()) {
    case 'r': return update ? O_RDWR : O_RDONLY;
    case 'w': return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    case 'a': return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    default: return -1;
  }
}

// Sets errno to what the status says, for calls that answer through it.
void SetErrno(const FileStatus& status) { errno = status.system_code != 0 ? status.system_code : EPERM; }

}  // namespace

// write may take fewer bytes than offered, so the rest is sent again: of 100 bytes, a write of 60
// leaves 40 for the next round. An interrupted write is retried. Any other error is returned, and
// the bytes already written stay in the file.
FileStatus WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return {};
}

// A path part that is not a folder (ENOTDIR) is counted as NotFound, since the name cannot exist
// there. Code 0 gives Ok with the OS's message for 0.
FileStatus FileStatusFromSystemError(int system_code) {
  FileStatus status;
  status.system_code = system_code;
  status.message = std::strerror(system_code);
  switch (system_code) {
    case 0: status.error = FileError::Ok; break;
    case ENOENT: case ENOTDIR: status.error = FileError::NotFound; break;
    case EACCES: case EPERM: case EROFS: status.error = FileError::AccessDenied; break;
    case ENOSPC: case EDQUOT: status.error = FileError::NoSpace; break;
    case EEXIST: status.error = FileError::AlreadyExists; break;
    case EISDIR: status.error = FileError::IsDirectory; break;
    case EFBIG: status.error = FileError::TooLarge; break;
    default: status.error = FileError::Other; break;
  }
  return status;
}

// When the folder cannot be opened, the reason stays in status_ and file_ stays null, so Append
// and Commit answer with that reason. OwnerOnly creates the file with 0600, so no other account
// can read it at any moment.
AtomicFileWriter::AtomicFileWriter(const std::string& path, Flush flush, Access access) {
  const PathParts parts = SplitPath(path);
  const FolderHandle folder = FolderHandle::Open(parts.folder, false, &status_);
  if (!status_.ok()) return;
  const bool owner_only = access == Access::OwnerOnly;
  file_ = std::make_unique<PendingFile>(folder, parts.name, owner_only ? 0600u : 0666u);
  file_->SetFlush(flush);
  if (owner_only) return;
  // The permissions of the file replaced, never of a link's target nor of
  // a file with other names, and never its set-id or sticky bits.
  struct stat existing {};
  // The name itself is examined, not a link's target. A link, a file that is not regular, or one
  // with a second name gets 0644. A regular file of mode 04755 with one name gives 0755.
  const bool replaces_file = fstatat(folder.native(), parts.name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
                             S_ISREG(existing.st_mode) && existing.st_nlink == 1;
  file_->SetMode(replaces_file ? existing.st_mode & 0777 : 0644);
}

AtomicFileWriter::~AtomicFileWriter() = default;

FileStatus AtomicFileWriter::Append(std::string_view bytes) { return file_ ? file_->Write(bytes) : status_; }

FileStatus AtomicFileWriter::Commit() { return file_ ? file_->Commit() : status_; }

// Commit runs only when the write succeeded. Otherwise the writer is dropped without Commit and
// the target stays as it was.
FileStatus WriteFileAtomically(const std::string& path, std::string_view bytes) {
  AtomicFileWriter writer(path);
  const FileStatus written = writer.Append(bytes);
  return written.ok() ? writer.Commit() : written;
}

// The file is opened through the checked walk with O_APPEND, so each write lands at the current
// end. It is flushed only for ToDisk and only after a good write. An error from close is reported
// only when nothing failed before it.
FileStatus AppendToFile(const std::string& path, std::string_view bytes, Flush flush) {
  FileStatus status;
  struct stat info {};
  UniqueFd file = OpenFileAt(path, O_WRONLY | O_APPEND | O_CREAT, 0644, &info, &status);
  if (!file.valid()) return status;
  status = WriteAll(file.get(), bytes);
  if (status.ok() && flush == Flush::ToDisk && fdatasync(file.get()) != 0) status = LastError();
  if (close(file.Release()) != 0 && status.ok()) status = LastError();
  return status;
}

AppendingFile::~AppendingFile() { IgnoreResult(Close(), "a destructor has no one to tell: writers that care close first"); }

// The descriptor moves to this object and other is left closed.
AppendingFile::AppendingFile(AppendingFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), opened_state_(other.opened_state_) {}

// The file this object holds is closed before it takes over other's descriptor.
AppendingFile& AppendingFile::operator=(AppendingFile&& other) noexcept {
  if (this != &other) {
    IgnoreResult(Close(), "the file replaced is given up: writers that care close first");
    fd_ = std::exchange(other.fd_, -1);
    opened_state_ = other.opened_state_;
  }
  return *this;
}

// status may be null: the failure then goes to a local and is dropped. When the folder fails, a
// closed AppendingFile comes back.
AppendingFile AppendingFile::Open(const std::string& path, FileStatus* status) {
  FileStatus ignored;
  const PathParts parts = SplitPath(path);
  const FolderHandle folder = FolderHandle::Open(parts.folder, false, status ? status : &ignored);
  return folder.IsOpen() ? OpenIn(folder, parts.name, status) : AppendingFile();
}

AppendingFile AppendingFile::OpenIn(const FolderHandle& folder, const std::string& name, FileStatus* status) {
  AppendingFile file;
  FileStatus ignored;
  struct stat info {};
  file.fd_ = OpenFileIn(folder.native(), name, O_WRONLY | O_APPEND | O_CREAT, 0666, &info, status ? status : &ignored)
                 .Release();
  // info was read from the open descriptor, so State right after opening needs no further system
  // call.
  if (file.fd_ >= 0) file.opened_state_ = FileStateOf(info);
  return file;
}

FileState AppendingFile::State() const {
  // Once anything has been appended the size has changed, so fstat reads the current state.
  if (opened_state_) return *opened_state_;  // nothing written since it was opened
  struct stat info {};
  if (fd_ < 0 || fstat(fd_, &info) != 0) return {};
  return FileStateOf(info);
}

FileStatus AppendingFile::Append(std::string_view bytes) {
  // The cached state is dropped before writing, so even a failed or partial write never leaves
  // stale state behind.
  opened_state_.reset();
  return fd_ < 0 ? FileStatusFromSystemError(EBADF) : WriteAll(fd_, bytes);
}

FileStatus AppendingFile::Close() {
  opened_state_.reset();
  if (fd_ < 0) return {};
  return close(std::exchange(fd_, -1)) == 0 ? FileStatus{} : LastError();
}

// The size from stat is checked first, so a file that is too large is refused before any read. The
// file can still grow while it is read, so each chunk is checked too: with max 100 and a reported
// size of 80, reads of 64 and 64 reach 128, and the answer is TooLarge. *bytes is set only on
// success.
FileStatus ReadOpenFile(int fd, const struct stat& info, uint64_t max_bytes, std::string* bytes) {
  if (static_cast<uint64_t>(info.st_size) > max_bytes) return FileStatusFromSystemError(EFBIG);
  std::string content;
  content.reserve(static_cast<size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    if (got == 0) break;
    if (content.size() + static_cast<uint64_t>(got) > max_bytes) return FileStatusFromSystemError(EFBIG);
    content.append(buffer, static_cast<size_t>(got));
  }
  *bytes = std::move(content);
  return {};
}

FileStatus ReadWholeFile(const std::string& path, std::string* bytes, uint64_t max_bytes) {
  FileStatus status;
  struct stat info {};
  UniqueFd file = OpenFileAt(path, O_RDONLY, 0, &info, &status);
  return file.valid() ? ReadOpenFile(file.get(), info, max_bytes, bytes) : status;
}

FileStream OpenFileStream(const std::string& path, std::string_view mode) {
  const int flags = OpenFlagsOf(mode);
  if (flags < 0) {
    errno = EINVAL;
    return nullptr;
  }
  FileStatus status;
  struct stat info {};
  UniqueFd file = OpenFileAt(path, flags, 0666, &info, &status);
  if (!file.valid()) {
    SetErrno(status);
    return nullptr;
  }
  // On success the stream owns the descriptor, so it is released from file. If fdopen fails, file
  // still closes it.
  FileStream stream(fdopen(file.get(), std::string(mode).c_str()));
  if (stream) file.Release();
  return stream;
}

FileStatus CopyFileContents(const std::string& from, const std::string& to) {
  FileStatus status;
  struct stat info {};
  UniqueFd source = OpenFileAt(from, O_RDONLY, 0, &info, &status);
  if (!source.valid()) return status;
  struct stat target_info {};
  // Only the permission bits 0777 of the source are passed, so set-id and sticky bits are dropped.
  UniqueFd target = OpenFileAt(to, O_WRONLY | O_CREAT | O_TRUNC, info.st_mode & 0777, &target_info, &status);
  if (!target.valid()) return status;
  char buffer[65536];
  // An interrupted read is retried, a read of 0 ends the copy, and the first error from a read or
  // a write stops it. The source is closed by its UniqueFd.
  while (status.ok()) {
    ssize_t got = read(source.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got < 0) status = LastError();
      break;
    }
    status = WriteAll(target.get(), std::string_view(buffer, static_cast<size_t>(got)));
  }
  if (close(target.Release()) != 0 && status.ok()) status = LastError();
  return status;
}

// Both ends are walked before anything moves. Within one file system renameat replaces the target
// in one step. EXDEV means another file system, so the paths are walked again for a copy, and the
// source is deleted only after the copy succeeds.
FileStatus MoveFileReplacing(const std::string& from, const std::string& to) {
  FileStatus status;
  const NameInFolder source = OpenNameAt(from, &status);
  if (!status.ok()) return status;
  const NameInFolder target = OpenNameAt(to, &status);
  if (!status.ok()) return status;
  if (renameat(source.folder.get(), source.name.c_str(), target.folder.get(), target.name.c_str()) == 0) return {};
  if (errno != EXDEV) return LastError();
  // Across file systems: copy, then remove the source.
  FileStatus copied = CopyFileContents(from, to);
  return copied.ok() ? DeleteFileAt(from) : copied;
}

FileStatus MoveFileNoReplace(const std::string& from, const std::string& to) {
  FileStatus status;
  const NameInFolder source = OpenNameAt(from, &status);
  if (!status.ok()) return status;
  const NameInFolder target = OpenNameAt(to, &status);
  if (!status.ok()) return status;
  const int from_fd = source.folder.get(), to_fd = target.folder.get();
  // One atomic step: no other writer can slip in between a test and the move.
  if (renameat2(from_fd, source.name.c_str(), to_fd, target.name.c_str(), RENAME_NOREPLACE) == 0) return {};
  // EINVAL or ENOSYS means the flag is unsupported. Any other error, EEXIST included (which maps
  // to AlreadyExists), is final.
  if (errno != EINVAL && errno != ENOSYS) return LastError();
  // A file system without that flag: a hard link fails just as atomically
  // when the name is taken.
  if (linkat(from_fd, source.name.c_str(), to_fd, target.name.c_str(), 0) != 0) return LastError();
  // Between linkat and this call the file has both names.
  if (unlinkat(from_fd, source.name.c_str(), 0) != 0) return LastError();
  return {};
}

// The O_PATH handle reaches the file without needing read access. fchmod does not accept such a
// descriptor, so the change goes through its /proc/self/fd name, which stays bound to this file
// whatever later happens at the name. The mode keeps its other bits and adds owner write: 0444
// becomes 0644.
FileStatus MakeWritable(const std::string& path) {
  FileStatus status;
  const NameInFolder file = OpenNameAt(path, &status);
  if (!status.ok()) return status;
  // The file itself, reached without opening it (it may be unreadable); a
  // link needs nothing to be replaced or deleted.
  UniqueFd handle(openat(file.folder.get(), file.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (!handle.valid() || fstat(handle.get(), &info) != 0) return LastError();
  if (S_ISLNK(info.st_mode)) return {};
  if (!S_ISREG(info.st_mode)) return UnsafeName("\"" + file.name + "\" is not a regular file; it is left as it is");
  const std::string self = "/proc/self/fd/" + std::to_string(handle.get());
  if (chmod(self.c_str(), (info.st_mode & 07777) | S_IWUSR) != 0) return LastError();
  return {};
}

// The answer is false when the folder cannot be opened, the name is missing, or it is a link or
// not a regular file. It is true when the owner write bit is clear or a write check by this
// account fails: mode 0644 owned by another account gives true.
bool IsReadOnly(const std::string& path) {
  FileStatus status;
  const NameInFolder file = OpenNameAt(path, &status);
  struct stat info {};
  return status.ok() && fstatat(file.folder.get(), file.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(info.st_mode) &&
         ((info.st_mode & S_IWUSR) == 0 || faccessat(file.folder.get(), file.name.c_str(), W_OK, 0) != 0);
}

FileStatus DeleteFileAt(const std::string& path) {
  FileStatus status;
  const NameInFolder file = OpenNameAt(path, &status);
  if (!status.ok()) return status;
  struct stat info {};
  // A folder is refused with IsDirectory before unlinkat is tried. When fstatat fails, unlinkat
  // still runs and reports its own error. A link is removed itself, not its target.
  if (fstatat(file.folder.get(), file.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode)) {
    return FileStatusFromSystemError(EISDIR);
  }
  if (unlinkat(file.folder.get(), file.name.c_str(), 0) != 0) return LastError();
  return {};
}

FileStatus CreateFolders(const std::string& path) {
  FileStatus status;
  // The descriptor OpenFolder returns closes as soon as this statement ends. Only the status
  // answers.
  OpenFolder(AT_FDCWD, path, true, &status);
  return status;
}

}  // namespace orn::platform
