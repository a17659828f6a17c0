/*
 * Makes outside text fit for one log line: LogText walks the bytes once, escaping C0 controls and
 * DEL through AppendEscape and UTF-8 C1 controls found by StartsC1, and copies every other byte
 * unchanged.
 */
#include "transfer/log_text.h"

namespace orn::transfer {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool IsC0OrDelete(unsigned char c) { return c < 0x20 || c == 0x7F; }

// U+0080 to U+009F are encoded as C2 80 to C2 9F.
bool StartsC1(std::string_view text, size_t at) {
  // A lone 0xC2 as the last byte fails the length test and is copied as it is.
  return static_cast<unsigned char>(text[at]) == 0xC2 && at + 1 < text.size() &&
         static_cast<unsigned char>(text[at + 1]) >= 0x80 && static_cast<unsigned char>(text[at + 1]) <= 0x9F;
}

void AppendEscape(std::string* out, unsigned char c) {
  switch (c) {
    case '\r': out->append("\\r"); return;
    case '\n': out->append("\\n"); return;
    case '\t': out->append("\\t"); return;
    default: break;
  }
  out->append("\\x");
  out->push_back(kHex[c >> 4]);
  out->push_back(kHex[c & 0xF]);
}

}  // namespace

std::string LogText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (IsC0OrDelete(c)) {
      AppendEscape(&out, c);
    } else if (StartsC1(text, i)) {
      unsigned char code = static_cast<unsigned char>(text[++i]);
      out.append("\\u00");
      out.push_back(kHex[code >> 4]);
      out.push_back(kHex[code & 0xF]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

}  // namespace orn::transfer
