// Small text helpers for the single-byte texts of files and the registry:
// only ASCII letters change case, every other byte is kept as it is.
#pragma once

#include <string>
#include <string_view>

namespace orn::platform {

// Whole-text equality, ASCII letters compared without regard to case.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// The text without the blanks (by default spaces and tabs) at both ends.
std::string_view TrimBlanks(std::string_view text, std::string_view blanks = " \t");

std::string AsciiLower(std::string_view text);
std::string AsciiUpper(std::string_view text);

// Every "%" followed by two hexadecimal digits becomes the byte they name;
// any other "%" stays as it is.
std::string PercentDecoded(std::string_view text);

}  // namespace orn::platform
