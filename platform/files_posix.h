// Helpers the POSIX files of the platform layer share (not for other modules).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_state.h"
#include "platform/files.h"

namespace orn::platform {

// Writes all the bytes to the descriptor, however many calls it takes.
FileStatus WriteAll(int fd, std::string_view bytes);

// Reads the rest of the open file (info: its state when opened); a file of
// more than max_bytes is refused (TooLarge) and *bytes left as it was.
FileStatus ReadOpenFile(int fd, const struct stat& info, uint64_t max_bytes, std::string* bytes);

// The state that stat or fstat answered.
FileState FileStateOf(const struct stat& info);

}  // namespace orn::platform
