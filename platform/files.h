// File operations that need more than the standard library offers: atomic
// replacement, the system's error classes, and attribute changes. Directory
// listings and path handling use std::filesystem directly.
//
// Every descriptor these calls open is closed on exec: a program that this
// process starts, through whatever launcher, never inherits the files it has
// open. Open files through these calls, not through std::fstream or a plain
// fopen, which do not ask for that.
//
// The files may lie in folders that other accounts can write (the shared
// message folder), so every call treats what it finds at a name as untrusted:
// a symbolic link, on the way or at the end, is followed only when root or
// this account made it; only regular files are opened (a named pipe, a device
// or a socket is refused without waiting on it); and in a folder that other
// accounts may write, a file with more than one name is refused. Such a
// refusal answers FileError::Unsafe.
#pragma once

#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_state.h"

namespace orn::platform {

enum class [[nodiscard]] FileError {
  Ok,
  NotFound,
  AccessDenied,
  NoSpace,
  AlreadyExists,
  IsDirectory,
  Unsafe,  // a link another account made, not a regular file, or a hard link in a shared folder
  TooLarge,
  Other,
};

struct [[nodiscard]] FileStatus {
  FileError error = FileError::Ok;
  int system_code = 0;   // the OS's own error number, 0 when none
  std::string message;   // the OS's text for it
  bool ok() const { return error == FileError::Ok; }
};

// Replaces the file with the bytes: written to a temporary file in the same
// folder, flushed to disk, then renamed over the target. A crash or a full
// disk leaves either the old file or the new one, never a part.
FileStatus WriteFileAtomically(const std::string& path, std::string_view bytes);

// Whether a write waits until its bytes are on the disk. A file that is
// regenerated whenever it is needed may skip that: a crash can then lose the
// new content, never leave a part of it.
enum class Flush { ToDisk, Skip };

class FolderHandle;
class PendingFile;

// Writes a file in pieces with the same guarantee: a PendingFile (see
// folder_handle.h) in the path's folder, which Commit flushes and renames over
// the target. Left without Commit, nothing is left behind and the target
// stays as it was. The first failure sticks: later calls answer it.
// The new file keeps the read, write and execute permissions of the regular
// file it replaces (never set-id or sticky bits, never those of a link's
// target or of a file with other names: these, and a new name, get the
// usual ones), or is readable by its owner only from its first byte on. A
// link at the target's name is replaced, never written through.
class AtomicFileWriter {
 public:
  using Flush = platform::Flush;
  enum class Access { KeepOrUsual, OwnerOnly };
  explicit AtomicFileWriter(const std::string& path, Flush flush = Flush::ToDisk,
                            Access access = Access::KeepOrUsual);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  FileStatus Append(std::string_view bytes);
  FileStatus Commit();

 private:
  std::unique_ptr<PendingFile> file_;
  FileStatus status_;  // why there is no file_
};

// Appends the bytes to the file (created when missing) in one write. With
// Flush::ToDisk they are on the disk when this returns, so a record written
// this way survives a crash of the process or the machine.
FileStatus AppendToFile(const std::string& path, std::string_view bytes, Flush flush);

// A file open for appending whose state is read from the open file, so that
// appending and checking what happened cost no further lookup of its path.
class AppendingFile {
 public:
  AppendingFile() = default;
  ~AppendingFile();
  AppendingFile(AppendingFile&& other) noexcept;
  AppendingFile& operator=(AppendingFile&& other) noexcept;
  AppendingFile(const AppendingFile&) = delete;
  AppendingFile& operator=(const AppendingFile&) = delete;

  // Opens the file (created when missing); IsOpen() is false on failure,
  // and *status (when given) says why.
  static AppendingFile Open(const std::string& path, FileStatus* status = nullptr);
  // The same for the file called name directly in an open folder (a writer
  // that appends often keeps its folder open).
  static AppendingFile OpenIn(const FolderHandle& folder, const std::string& name, FileStatus* status = nullptr);
  bool IsOpen() const { return fd_ >= 0; }
  // The open file's state (exists is false when it cannot be examined).
  FileState State() const;
  // Writes the bytes at the end of the file, whoever else appends to it.
  FileStatus Append(std::string_view bytes);
  FileStatus Close();

 private:
  int fd_ = -1;
  // The state the file was opened in, while nothing has been written since.
  std::optional<FileState> opened_state_;
};

// Reads the whole file; one of more than max_bytes is refused (TooLarge)
// and *bytes is left as it was.
FileStatus ReadWholeFile(const std::string& path, std::string* bytes,
                         uint64_t max_bytes = std::numeric_limits<uint64_t>::max());

struct FileStreamCloser {
  void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using FileStream = std::unique_ptr<std::FILE, FileStreamCloser>;

// A C stream on the file, opened as std::fopen opens it with the same mode
// ("rb", "wb", "ab", ...); null with errno set when it cannot be opened.
FileStream OpenFileStream(const std::string& path, std::string_view mode);

// Copies a file's bytes and permissions (without set-id and sticky bits) to
// a new or truncated file.
FileStatus CopyFileContents(const std::string& from, const std::string& to);

// Moves a file, replacing an existing target.
FileStatus MoveFileReplacing(const std::string& from, const std::string& to);

// Moves a file unless a file of the target's name exists: then the answer
// is AlreadyExists and both stay as they were. Within one file system only.
FileStatus MoveFileNoReplace(const std::string& from, const std::string& to);

// Clears read-only protection so that the file can be deleted or replaced.
FileStatus MakeWritable(const std::string& path);

// Whether the file exists and is protected against writing (read-only, or
// not writable by this user).
bool IsReadOnly(const std::string& path);

// Deletes a file (not a folder).
FileStatus DeleteFileAt(const std::string& path);

// Creates the folder and its missing parents; an existing folder is fine.
FileStatus CreateFolders(const std::string& path);

// The status for an OS error number, with its message.
FileStatus FileStatusFromSystemError(int system_code);

}  // namespace orn::platform
