// Private profile files ("messages.ini"): sections of key=value lines.
// Sections and keys are matched without regard to case; other lines and
// comments are kept as they are. Every write replaces the file atomically,
// under a lock on its folder, so that writers in several processes never
// lose each other's changes; a write gives up (answers false) when another
// program keeps that lock for more than two seconds. The file may lie in a
// folder other accounts write: it is read only when it is a regular file of
// at most 1 MiB (else it reads as missing, and is not replaced by a write).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orn::platform {

// Reads the value of key in section, or default_value when the file, section
// or key is missing. As the system call does, the answer is cut to
// buffer_size - 1 bytes. Blanks around the value are dropped.
std::string ReadProfileString(const std::string& path, std::string_view section,
                              std::string_view key, std::string_view default_value,
                              size_t buffer_size);

// Sets key in section, creating the file and the section when missing.
// Answers false when the file cannot be written.
[[nodiscard]] bool WriteProfileString(const std::string& path, std::string_view section,
                        std::string_view key, std::string_view value);

// Removes key from section. Answers true when the key is gone afterwards.
bool DeleteProfileKey(const std::string& path, std::string_view section, std::string_view key);

}  // namespace orn::platform
