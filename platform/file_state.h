// What a file looks like from outside, in one system call: enough to tell
// whether it changed since it was last seen without reading it.
#pragma once

#include <cstdint>
#include <string>

namespace orn::platform {

struct FileState {
  bool exists = false;
  uint64_t size = 0;
  int64_t modified_ns = 0;  // last modification, nanoseconds since the epoch
  uint64_t device = 0;      // device and file number: which file this is,
  uint64_t file_id = 0;     // so a replacement under the same name shows
  bool operator==(const FileState&) const = default;
};

// The state of the file at path; exists is false when there is none (or it
// cannot be examined). Follows symbolic links.
FileState GetFileState(const std::string& path);

}  // namespace orn::platform
