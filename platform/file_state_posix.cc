/*
 * Turns what stat reports into a FileState, both for a path and for state already read from an
 * open descriptor.
 */
#include "platform/file_state.h"
#include "platform/files_posix.h"

#include <sys/stat.h>

namespace orn::platform {

FileState FileStateOf(const struct stat& info) {
  FileState state;
  state.exists = true;
  state.size = static_cast<uint64_t>(info.st_size);
  // Seconds and nanoseconds fold into one count: 2 s and 500 ns give 2000000500.
  state.modified_ns = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  state.device = static_cast<uint64_t>(info.st_dev);
  state.file_id = static_cast<uint64_t>(info.st_ino);
  return state;
}

FileState GetFileState(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return {};
  return FileStateOf(info);
}

}  // namespace orn::platform
