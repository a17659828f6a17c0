// Files written below a folder by name, as outside input names them (archive
// entries, downloads). The folder is opened once; everything below it is
// reached relative to that handle, one name at a time, and a name below it
// that is a link is never followed. So nothing planted inside the folder, and
// nothing changed while the write runs, can lead a write elsewhere.
//
// A new file is written without a name of its own (or under a hidden
// temporary name where the file system cannot do that) and appears under its
// name only when complete, replacing whatever was there (a file or a link,
// never written through). A process killed in the middle leaves the old file
// or none, never a part; killed in the instant between giving the file its
// hidden name and its final one, it leaves the hidden name, which
// RemovePendingLeftovers clears on a later run.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_state.h"
#include "platform/files.h"

namespace orn::platform {

class FolderHandle {
 public:
  FolderHandle() = default;
  ~FolderHandle();
  FolderHandle(FolderHandle&& other) noexcept;
  FolderHandle& operator=(FolderHandle&& other) noexcept;
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;

  // Opens the folder at path, creating it and its parents when create is set.
  // The path itself is the caller's (a configured folder), so links in it are
  // followed, but only those that root or this account made (files.h).
  static FolderHandle Open(const std::string& path, bool create, FileStatus* status);

  // Opens the folder below this one named by relative ("/"-separated, no ".."
  // component, not absolute), creating the missing ones when create is set.
  // A component that is a link, or not a folder, fails.
  FolderHandle OpenBelow(std::string_view relative, bool create, FileStatus* status) const;

  // Deletes the file (or link) of that name directly in this folder.
  FileStatus RemoveFile(std::string_view name) const;
  // Deletes the folder below this one named by relative (as OpenBelow) when
  // it is empty.
  FileStatus RemoveEmptyFolder(std::string_view relative) const;
  // Whether a folder (not a link to one) of that name is directly in this folder.
  bool HasFolder(std::string_view name) const;
  // Deletes the hidden files that pending files of this account left in this
  // folder when their writer was killed (named by the pattern only pending
  // files use, held by no writer any more); answers their names.
  std::vector<std::string> RemovePendingLeftovers() const;
  // The state of the regular file of that name directly in this folder; a
  // link, a folder or anything else that is not a regular file does not exist.
  FileState RegularFileState(std::string_view name) const;
  // Reads the regular file of that name directly in this folder, as input
  // that another account may have placed: a link is not followed, anything
  // but a regular file (a FIFO, a device, a folder) is refused without
  // waiting on it, and so is a file of more than max_bytes. *state is the
  // state of the file that was read.
  FileStatus ReadRegularFile(std::string_view name, size_t max_bytes, std::string* bytes, FileState* state) const;

  bool IsOpen() const { return fd_ >= 0; }
  int native() const { return fd_; }

 private:
  explicit FolderHandle(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// One new file in a folder, visible under its name only after Commit.
// Dropped without Commit, it leaves nothing behind and the name keeps what it
// had. The first failure sticks: later calls answer it. Every file the system
// replaces whole is written this way (AtomicFileWriter is the same by path).
class PendingFile {
 public:
  // name: a plain file name directly in the folder (no separator).
  // create_mode: the permission bits it is created with, under the
  // process's file-creation mask (0600: its owner's alone from the start).
  PendingFile(const FolderHandle& folder, std::string name, unsigned create_mode = 0666);
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  FileStatus Write(std::string_view bytes);
  // Permission bits the file gets, never set-id or sticky bits (without
  // them: what a new file gets under the process's file-creation mask).
  void SetMode(unsigned mode) { mode_ = mode & 0777; }
  void SetModificationTime(std::chrono::system_clock::time_point when) { mtime_ = when; }
  // Flush::ToDisk: Commit waits until the bytes are on the disk before the
  // file gets its name (by default it does not).
  void SetFlush(Flush flush) { flush_ = flush; }
  // Gives the file its name, replacing a file or link there; a folder of that
  // name is not replaced (IsDirectory).
  FileStatus Commit();

  const FileStatus& status() const { return status_; }

 private:
  void Discard();

  int folder_fd_;
  std::string name_;
  std::string temp_name_;  // empty while the file has no name at all
  int fd_ = -1;
  std::optional<unsigned> mode_;
  std::optional<std::chrono::system_clock::time_point> mtime_;
  Flush flush_ = Flush::Skip;
  FileStatus status_;
};

}  // namespace orn::platform
