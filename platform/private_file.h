// Files that hold secrets (private keys): readable and writable by their
// owner only, from the moment they exist.
#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"

namespace orn::platform {

// Replaces the file atomically (as WriteFileAtomically does) with a file that
// only its owner may read or write.
FileStatus WritePrivateFile(const std::string& path, std::string_view bytes);

}  // namespace orn::platform
