// Small text helpers for the single-byte texts of files and the registry:
// only ASCII letters change case, every other byte is kept as it is. The
// registry's texts are UTF-8; the UTF-8 helpers below check and build them.
#pragma once

#include <cstddef>
#include <cstdint>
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

// Decodes the UTF-8 sequence at text[*pos] into *code_point and moves *pos
// past it. False, with *pos unchanged, when the bytes there are not valid
// UTF-8: truncated, overlong, a surrogate, or beyond U+10FFFF.
bool DecodeUtf8(std::string_view text, size_t* pos, uint32_t* code_point);
// Appends the code point (at most U+10FFFF) as UTF-8.
void AppendUtf8(uint32_t code_point, std::string* text);
// The length of the text's longest start that is valid UTF-8.
size_t ValidUtf8Length(std::string_view text);
bool IsValidUtf8(std::string_view text);

}  // namespace orn::platform
