// File addresses: how a local path is written in a web page ("file:///...")
// so that a browser finds it whatever characters its names hold, and how the
// address a browser reports is read back as a path.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orn::platform {

// The address of a file or folder. An absolute path becomes a "file:" address;
// a relative path a relative address. Every byte but ASCII letters, digits,
// "-", ".", "_", "~" and the separators is percent-encoded, so "#", "%", "?",
// blanks and non-ASCII names survive. A trailing separator is kept.
std::string FileAddress(std::string_view path);

// The path a "file:" address names (scheme in any case, percent-encoding
// decoded); nothing for an address of another kind.
std::optional<std::string> PathOfFileAddress(std::string_view address);

}  // namespace orn::platform
