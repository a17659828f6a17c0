// Conversions between our UTF-8 text and the encodings of registry script
// files: UTF-16, and the Windows-1252 of 8-bit files from older systems.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orn::regscript {

// UTF-8 to UTF-16 little-endian bytes. False for text that is not valid UTF-8.
bool Utf8ToUtf16Le(std::string_view utf8, std::string* utf16);

// UTF-16 bytes (little- or big-endian) to UTF-8. False for an odd number of
// bytes or an unpaired surrogate; *bad_offset is then the byte where the
// fault lies, and *utf8 holds the text before it.
bool Utf16ToUtf8(std::string_view utf16, bool big_endian, std::string* utf8, size_t* bad_offset = nullptr);

// Windows-1252 text to UTF-8. The five bytes the code page leaves undefined
// (81, 8D, 8F, 90, 9D) become the control characters of the same number, as
// the system's own conversion makes them; every byte thus has a meaning.
std::string Windows1252ToUtf8(std::string_view text);

}  // namespace orn::regscript
