// Reading the start of a small text file that an installation left, as the
// rules' checks read them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace orn::rules {

// At most max_bytes from the start of the file, up to its first zero byte;
// nothing when the file cannot be opened.
std::optional<std::string> ReadTextStart(const std::string& path, size_t max_bytes);

}  // namespace orn::rules
