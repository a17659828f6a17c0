// Text comparison as the Message Center's single-byte texts need it.
#pragma once

#include <algorithm>
#include <cctype>
#include <string_view>

namespace orn::shell {

// Whole-text equality, ASCII letters compared without regard to case.
inline bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace orn::shell
