// Files that hold secrets (credentials, private keys): written readable by
// their owner only from the moment they exist, and read only when no one but
// the owner may read them.
#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"

namespace orn::platform {

// Reads the whole file, refusing (AccessDenied, nothing read) when users
// other than its owner may read it, or when it belongs to another user
// (root's files excepted).
FileStatus ReadPrivateFile(const std::string& path, std::string* bytes);

// Replaces the file atomically (as WriteFileAtomically does) with a file that
// only its owner may read or write.
FileStatus WritePrivateFile(const std::string& path, std::string_view bytes);

// Makes sure the folder exists and only its owner, the current user, may use
// it: created for the owner alone, tightened when it is ours but open to
// others, and refused (false) when it belongs to someone else or is a link.
// For per-user folders with predictable names in shared places such as /tmp.
bool CreatePrivateFolder(const std::string& folder);

}  // namespace orn::platform
