/*
 * Converts text between UTF-8 and the byte encodings of registry script files. Windows-1252 is
 * mapped byte by byte, UTF-8 is decoded through the platform layer and written out as UTF-16
 * little-endian units, and UTF-16 of either byte order is read unit by unit, joining surrogate
 * pairs, into UTF-8. UTF-16 text is held as a byte string with two bytes per unit.
 */
#include "tools/ornreg/text_encoding.h"

#include <cstdint>

#include "platform/text.h"

namespace orn::regscript {
namespace {

// Writes the low byte first, so 0x20AC becomes AC then 20.
void AppendUnit(uint16_t unit, std::string* out) {
  out->push_back(static_cast<char>(unit & 0xff));
  out->push_back(static_cast<char>(unit >> 8));
}

// The characters of the bytes 80 to 9F; the others are their own code points.
constexpr uint16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

}  // namespace

std::string Windows1252ToUtf8(std::string_view text) {
  std::string utf8;
  utf8.reserve(text.size() + text.size() / 2);
  for (char c : text) {
    const auto byte = static_cast<uint8_t>(c);
    // Bytes 80 to 9F are looked up at byte - 0x80; every other byte is passed on as its own code
    // point.
    platform::AppendUtf8(byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : byte, &utf8);
  }
  return utf8;
}

bool Utf8ToUtf16Le(std::string_view utf8, std::string* utf16) {
  utf16->clear();
  size_t pos = 0;
  while (pos < utf8.size()) {
    uint32_t code_point = 0;
    // The loop ends only because DecodeUtf8 moves pos forward. On failure, *utf16 keeps the units
    // written so far.
    if (!platform::DecodeUtf8(utf8, &pos, &code_point)) return false;
    if (code_point < 0x10000) {
      AppendUnit(static_cast<uint16_t>(code_point), utf16);
    } else {
      // Example: U+1F600 minus 0x10000 is 0xF600. Its top ten bits, 0x3D, give 0xD83D, and its low
      // ten bits, 0x200, give 0xDE00.
      code_point -= 0x10000;
      AppendUnit(static_cast<uint16_t>(0xd800 | (code_point >> 10)), utf16);
      AppendUnit(static_cast<uint16_t>(0xdc00 | (code_point & 0x3ff)), utf16);
    }
  }
  return true;
}

bool Utf16ToUtf8(std::string_view utf16, bool big_endian, std::string* utf8, size_t* bad_offset) {
  utf8->clear();
  auto unit_at = [&](size_t pos) {
    // For example, the bytes 00 41 read as 0x0041 big-endian and as 0x4100 little-endian.
    const auto first = static_cast<uint8_t>(utf16[pos]), second = static_cast<uint8_t>(utf16[pos + 1]);
    return static_cast<uint16_t>(big_endian ? (first << 8) | second : (second << 8) | first);
  };
  size_t pos = 0;
  auto fail = [&] {
    if (bad_offset) *bad_offset = pos;
    return false;
  };
  while (pos < utf16.size()) {
    // A trailing odd byte: with 5 bytes, pos 4 fails and reports offset 4.
    if (pos + 2 > utf16.size()) return fail();
    uint32_t unit = unit_at(pos);
    // A low surrogate with no high one before it. When a pair is bad, pos still points at the high
    // surrogate, so that is the offset reported.
    if (unit >= 0xdc00 && unit <= 0xdfff) return fail();
    if (unit >= 0xd800 && unit <= 0xdbff) {
      if (pos + 4 > utf16.size()) return fail();
      uint32_t low = unit_at(pos + 2);
      if (low < 0xdc00 || low > 0xdfff) return fail();
      unit = 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00);
      pos += 2;
    }
    platform::AppendUtf8(unit, utf8);
    pos += 2;
  }
  return true;
}

}  // namespace orn::regscript
