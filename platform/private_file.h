// Files that hold secrets: read only when no one but the owner may read them.
#pragma once

#include <string>

#include "platform/files.h"

namespace orn::platform {

// Reads the whole file, refusing (AccessDenied, nothing read) when users
// other than its owner may read it.
FileStatus ReadPrivateFile(const std::string& path, std::string* bytes);

}  // namespace orn::platform
