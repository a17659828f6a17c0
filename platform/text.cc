/*
 * Byte-level text helpers: ASCII-only case folding and comparison, trimming, percent-decoding, and
 * UTF-8 decoding, encoding and validation. The case helpers pass every byte through LowerAscii or
 * UpperAscii, so bytes outside A–Z and a–z, UTF-8 bytes included, stay unchanged. DecodeUtf8 is
 * the single UTF-8 check: ValidUtf8Length walks the text with it, and IsValidUtf8 compares that
 * length with the whole text.
 */
#include "platform/text.h"

#include <algorithm>

namespace orn::platform {
namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  // The four-iterator std::equal answers false for texts of different length.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

std::string_view TrimBlanks(std::string_view text, std::string_view blanks) {
  size_t first = text.find_first_not_of(blanks);
  // Empty text, or text of blanks only, gives an empty view; otherwise a last non-blank byte
  // surely exists at or after first.
  if (first == std::string_view::npos) return {};
  // Example: "  ab\t" has first 2 and last 3, so the length is 2 and the result is "ab".
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string AsciiLower(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), LowerAscii);
  return result;
}

std::string AsciiUpper(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), UpperAscii);
  return result;
}

std::string PercentDecoded(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so "%4" at the end or "%zz" is copied byte by byte;
    // "a%2Fb" gives 2*16+15 = 0x2F, "/".
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      result += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      result += text[i];
    }
  }
  return result;
}

bool DecodeUtf8(std::string_view text, size_t* pos, uint32_t* code_point) {
  if (*pos >= text.size()) return false;
  const auto lead = static_cast<uint8_t>(text[*pos]);
  // The lead's high bits give the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and 11110xxx
  // is 4; a continuation byte or 0xF8 and above gives 0.
  const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
  if (length == 0 || *pos + length > text.size()) return false;
  // Keeps the lead's payload bits (mask 0x1f, 0x0f or 0x07). For C3 A9: 0xC3 & 0x1f = 3, then (3
  // << 6) | 0x29 = 0xE9.
  uint32_t value = length == 1 ? lead : lead & (0x7f >> length);
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<uint8_t>(text[*pos + i]);
    if ((next & 0xc0) != 0x80) return false;
    value = (value << 6) | (next & 0x3f);
  }
  static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // Rejects overlong forms (C0 80 decodes to 0, below 0x80), surrogates and values above U+10FFFF.
  // Outputs are written only after this check passes.
  if (value < kSmallest[length] || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return false;
  *pos += length;
  *code_point = value;
  return true;
}

void AppendUtf8(uint32_t code_point, std::string* text) {
  // The range picks the length; 0xE9 becomes 0xC0|3 = C3, then 0x80|0x29 = A9.
  if (code_point < 0x80) {
    text->push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    text->push_back(static_cast<char>(0xc0 | (code_point >> 6)));
    text->push_back(static_cast<char>(0x80 | (code_point & 0x3f)));
  } else if (code_point < 0x10000) {
    text->push_back(static_cast<char>(0xe0 | (code_point >> 12)));
    text->push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3f)));
    text->push_back(static_cast<char>(0x80 | (code_point & 0x3f)));
  } else {
    text->push_back(static_cast<char>(0xf0 | (code_point >> 18)));
    text->push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3f)));
    text->push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3f)));
    text->push_back(static_cast<char>(0x80 | (code_point & 0x3f)));
  }
}

size_t ValidUtf8Length(std::string_view text) {
  size_t pos = 0;
  uint32_t ignored = 0;
  while (pos < text.size()) {
    // ASCII runs need no decoding.
    if (static_cast<uint8_t>(text[pos]) < 0x80) {
      ++pos;
    } else if (!DecodeUtf8(text, &pos, &ignored)) {
      // On failure pos stays at the bad sequence's start, so the count covers only the bytes
      // before it.
      break;
    }
  }
  return pos;
}

// Empty text is valid, since its length 0 matches.
bool IsValidUtf8(std::string_view text) { return ValidUtf8Length(text) == text.size(); }

}  // namespace orn::platform
