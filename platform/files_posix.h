// Helpers the POSIX files of the platform layer share (not for other modules).
#pragma once

#include <string_view>

#include "platform/files.h"

namespace orn::platform {

// Writes all the bytes to the descriptor, however many calls it takes.
FileStatus WriteAll(int fd, std::string_view bytes);

}  // namespace orn::platform
