// Helpers the POSIX files of the platform layer share (not for other modules).
#pragma once

#include <sys/stat.h>

#include <string_view>

#include "platform/file_state.h"
#include "platform/files.h"

namespace orn::platform {

// Writes all the bytes to the descriptor, however many calls it takes.
FileStatus WriteAll(int fd, std::string_view bytes);

// The state that stat or fstat answered.
FileState FileStateOf(const struct stat& info);

}  // namespace orn::platform
