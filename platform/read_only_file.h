// A regular file opened for reading by its name directly in a folder, never
// through a link: what a server hands out from a folder it serves. The
// descriptor is close-on-exec and owned by the object until Release.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/files.h"
#include "platform/folder_handle.h"

namespace orn::platform {

class ReadOnlyFile {
 public:
  ReadOnlyFile() = default;
  ~ReadOnlyFile();
  ReadOnlyFile(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // name: a plain file name (no separator). A link, a folder or anything but
  // a regular file of that name fails (NotFound for a link or folder).
  static ReadOnlyFile OpenIn(const FolderHandle& folder, std::string_view name, FileStatus* status);

  bool IsOpen() const { return fd_ >= 0; }
  uint64_t size() const { return size_; }
  // Hands the descriptor to the caller, who closes it.
  int Release();

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
};

}  // namespace orn::platform
