#include "platform/files.h"
#include "platform/files_posix.h"
#include "platform/folder_handle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

namespace orn::platform {
namespace {

FileStatus LastError() { return FileStatusFromSystemError(errno); }

std::string FolderOf(const std::string& path) {
  std::string folder = std::filesystem::path(path).parent_path().string();
  return folder.empty() ? "." : folder;
}

}  // namespace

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
    default: status.error = FileError::Other; break;
  }
  return status;
}

AtomicFileWriter::AtomicFileWriter(const std::string& path, Flush flush, Access access) {
  // The path is the caller's own, so links in its folders are followed.
  const FolderHandle folder = FolderHandle::Open(FolderOf(path), false, &status_);
  if (!status_.ok()) return;
  const bool owner_only = access == Access::OwnerOnly;
  file_ = std::make_unique<PendingFile>(folder, std::filesystem::path(path).filename().string(),
                                        owner_only ? 0600u : 0666u);
  file_->SetFlush(flush);
  if (owner_only) return;
  struct stat existing {};
  const bool replaces_file = stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
  file_->SetMode(replaces_file ? existing.st_mode & 07777 : 0644);
}

AtomicFileWriter::~AtomicFileWriter() = default;

FileStatus AtomicFileWriter::Append(std::string_view bytes) { return file_ ? file_->Write(bytes) : status_; }

FileStatus AtomicFileWriter::Commit() { return file_ ? file_->Commit() : status_; }

FileStatus WriteFileAtomically(const std::string& path, std::string_view bytes) {
  AtomicFileWriter writer(path);
  writer.Append(bytes);
  return writer.Commit();
}

FileStatus AppendToFile(const std::string& path, std::string_view bytes, Flush flush) {
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return LastError();
  FileStatus status = WriteAll(fd, bytes);
  if (status.ok() && flush == Flush::ToDisk && fdatasync(fd) != 0) status = LastError();
  if (close(fd) != 0 && status.ok()) status = LastError();
  return status;
}

AppendingFile::~AppendingFile() { (void)Close(); }

AppendingFile::AppendingFile(AppendingFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

AppendingFile& AppendingFile::operator=(AppendingFile&& other) noexcept {
  if (this != &other) {
    (void)Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

AppendingFile AppendingFile::Open(const std::string& path) {
  AppendingFile file;
  file.fd_ = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  return file;
}

FileState AppendingFile::State() const {
  struct stat info {};
  if (fd_ < 0 || fstat(fd_, &info) != 0) return {};
  return FileStateOf(info);
}

FileStatus AppendingFile::Append(std::string_view bytes) {
  return fd_ < 0 ? FileStatusFromSystemError(EBADF) : WriteAll(fd_, bytes);
}

FileStatus AppendingFile::Close() {
  if (fd_ < 0) return {};
  return close(std::exchange(fd_, -1)) == 0 ? FileStatus{} : LastError();
}

FileStatus ReadWholeFile(const std::string& path, std::string* bytes) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return LastError();
  std::string content;
  char buffer[65536];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      FileStatus status = LastError();
      close(fd);
      return status;
    }
    if (got == 0) break;
    content.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  *bytes = std::move(content);
  return {};
}

FileStream OpenFileStream(const std::string& path, std::string_view mode) {
  // "e": the stream's descriptor is opened close-on-exec.
  std::string with_cloexec(mode);
  with_cloexec += 'e';
  return FileStream(std::fopen(path.c_str(), with_cloexec.c_str()));
}

FileStatus CopyFileContents(const std::string& from, const std::string& to) {
  int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) return LastError();
  struct stat info {};
  FileStatus status = fstat(source, &info) == 0 ? FileStatus{} : LastError();
  int target = -1;
  if (status.ok()) {
    target = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, info.st_mode & 07777);
    if (target < 0) status = LastError();
  }
  char buffer[65536];
  while (status.ok()) {
    ssize_t got = read(source, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got < 0) status = LastError();
      break;
    }
    status = WriteAll(target, std::string_view(buffer, static_cast<size_t>(got)));
  }
  if (target >= 0 && close(target) != 0 && status.ok()) status = LastError();
  close(source);
  return status;
}

FileStatus MoveFileReplacing(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) == 0) return {};
  if (errno != EXDEV) return LastError();
  // Across file systems: copy, then remove the source.
  FileStatus copied = CopyFileContents(from, to);
  return copied.ok() ? DeleteFileAt(from) : copied;
}

FileStatus MoveFileNoReplace(const std::string& from, const std::string& to) {
  // One atomic step: no other writer can slip in between a test and the move.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return LastError();
  // A file system without that flag: a hard link fails just as atomically
  // when the name is taken.
  if (link(from.c_str(), to.c_str()) != 0) return LastError();
  return DeleteFileAt(from);
}

FileStatus MakeWritable(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return LastError();
  if (chmod(path.c_str(), (info.st_mode & 07777) | S_IWUSR) != 0) return LastError();
  return {};
}

bool IsReadOnly(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 &&
         ((info.st_mode & S_IWUSR) == 0 || access(path.c_str(), W_OK) != 0);
}

FileStatus DeleteFileAt(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    return FileStatusFromSystemError(EISDIR);
  }
  if (unlink(path.c_str()) != 0) return LastError();
  return {};
}

FileStatus CreateFolders(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) return FileStatusFromSystemError(error.value());
  return {};
}

}  // namespace orn::platform
