#include "tools/ornreg/text_encoding.h"

#include <cstdint>

namespace orn::regscript {
namespace {

void AppendUnit(uint16_t unit, std::string* out) {
  out->push_back(static_cast<char>(unit & 0xff));
  out->push_back(static_cast<char>(unit >> 8));
}

void AppendUtf8(uint32_t code_point, std::string* out) {
  if (code_point < 0x80) {
    out->push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out->push_back(static_cast<char>(0xc0 | (code_point >> 6)));
    out->push_back(static_cast<char>(0x80 | (code_point & 0x3f)));
  } else if (code_point < 0x10000) {
    out->push_back(static_cast<char>(0xe0 | (code_point >> 12)));
    out->push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3f)));
    out->push_back(static_cast<char>(0x80 | (code_point & 0x3f)));
  } else {
    out->push_back(static_cast<char>(0xf0 | (code_point >> 18)));
    out->push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3f)));
    out->push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3f)));
    out->push_back(static_cast<char>(0x80 | (code_point & 0x3f)));
  }
}

// Decodes one UTF-8 sequence at text[*pos]; false when it is not valid
// (truncated, overlong, a surrogate or beyond U+10FFFF).
bool NextCodePoint(std::string_view text, size_t* pos, uint32_t* code_point) {
  const auto lead = static_cast<uint8_t>(text[*pos]);
  size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
  if (length == 0 || *pos + length > text.size()) return false;
  uint32_t value = length == 1 ? lead : lead & (0x7f >> length);
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<uint8_t>(text[*pos + i]);
    if ((next & 0xc0) != 0x80) return false;
    value = (value << 6) | (next & 0x3f);
  }
  static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[length] || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return false;
  *pos += length;
  *code_point = value;
  return true;
}

}  // namespace

bool Utf8ToUtf16Le(std::string_view utf8, std::string* utf16) {
  utf16->clear();
  size_t pos = 0;
  while (pos < utf8.size()) {
    uint32_t code_point = 0;
    if (!NextCodePoint(utf8, &pos, &code_point)) return false;
    if (code_point < 0x10000) {
      AppendUnit(static_cast<uint16_t>(code_point), utf16);
    } else {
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
    const auto first = static_cast<uint8_t>(utf16[pos]), second = static_cast<uint8_t>(utf16[pos + 1]);
    return static_cast<uint16_t>(big_endian ? (first << 8) | second : (second << 8) | first);
  };
  size_t pos = 0;
  auto fail = [&] {
    if (bad_offset) *bad_offset = pos;
    return false;
  };
  while (pos < utf16.size()) {
    if (pos + 2 > utf16.size()) return fail();
    uint32_t unit = unit_at(pos);
    if (unit >= 0xdc00 && unit <= 0xdfff) return fail();
    if (unit >= 0xd800 && unit <= 0xdbff) {
      if (pos + 4 > utf16.size()) return fail();
      uint32_t low = unit_at(pos + 2);
      if (low < 0xdc00 || low > 0xdfff) return fail();
      unit = 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00);
      pos += 2;
    }
    AppendUtf8(unit, utf8);
    pos += 2;
  }
  return true;
}

}  // namespace orn::regscript
