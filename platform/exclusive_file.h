// A file written by one holder only: other processes may read it while it is
// open but cannot open it through this facility for writing, the way the
// system's file sharing modes "read only" work. Used for logs that one process
// owns for its whole run.
#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"

namespace orn::platform {

class ExclusiveWriteFile {
 public:
  ExclusiveWriteFile() = default;
  ~ExclusiveWriteFile();
  ExclusiveWriteFile(const ExclusiveWriteFile&) = delete;
  ExclusiveWriteFile& operator=(const ExclusiveWriteFile&) = delete;

  // Creates the file anew and takes the write hold: whatever had the name (an
  // older file, a link, a named pipe) is replaced by a new empty file of this
  // account's, never written through; a folder of that name stays and the
  // answer is IsDirectory. Refused with AccessDenied, leaving the file
  // untouched, while another holder has it.
  FileStatus Create(const std::string& path);

  // Appends the bytes with a single write call, so that a reader never sees
  // part of one call mixed with another; there is no buffer of its own.
  FileStatus Append(std::string_view bytes);

  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // True while some holder (in this or another process) has the file.
  static bool IsHeld(const std::string& path);

 private:
  int fd_ = -1;
};

}  // namespace orn::platform
