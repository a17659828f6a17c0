#include "tools/ornreg/reg_script.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/text.h"
#include "tools/ornreg/text_encoding.h"

namespace orn::regscript {
namespace {

using platform::RegType;
using platform::RegValue;

constexpr std::string_view kVersion5Header = "Windows Registry Editor Version 5.00";
constexpr std::string_view kRegedit4Header = "REGEDIT4";
// Each backslash-separated part of a key path may be at most this long; ParseKeyLine enforces it.
constexpr size_t kMaxKeyNameLength = 255;
// Hex data lines are wrapped before they grow past this many characters.
constexpr size_t kWrapColumn = 76;

using platform::TrimBlanks;

std::string_view TrimLeft(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return platform::EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A number of 1 to max_digits hex digits and nothing else.
bool ParseHexNumber(std::string_view digits, size_t max_digits, uint32_t* number) {
  // Empty input and too many digits both fail, so 8 digits fit 32 bits and 2 digits fit a byte
  // without overflow.
  if (digits.empty() || digits.size() > max_digits) return false;
  *number = 0;
  for (char c : digits) {
    int digit = HexDigit(c);
    if (digit < 0) return false;
    *number = (*number << 4) | static_cast<uint32_t>(digit);
  }
  return true;
}

bool IsUtf16TextType(RegType type) {
  return type == RegType::String || type == RegType::ExpandString || type == RegType::MultiString;
}

// Ends a line at \r, \n or the pair \r\n, so "a\r\nb\n" gives "a" and "b"; text after the last
// line break becomes a final line, but a trailing break adds no empty line.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

int LineOf(std::string_view text_before) {
  // The 1-based number of the line on which the given prefix ends, for example 3 for a prefix
  // containing two newlines.
  return 1 + static_cast<int>(std::count(text_before.begin(), text_before.end(), '\n'));
}

// The file's text as UTF-8: UTF-16 files (with a byte-order mark) are
// converted; 8-bit files are taken as they are when they are UTF-8 (a UTF-8
// byte-order mark says they must be), else they come from a system whose
// 8-bit text is Windows-1252 and are converted from that (*windows_1252).
bool DecodeFile(std::string_view bytes, std::string* text, bool* windows_1252, ScriptStatus* error) {
  *windows_1252 = false;
  // Checks the two possible UTF-16 byte-order marks; the mark itself is stripped before conversion
  // and big tells the converter the byte order.
  const bool little = bytes.substr(0, 2) == "\xFF\xFE", big = bytes.substr(0, 2) == "\xFE\xFF";
  if (little || big) {
    size_t bad_offset = 0;
    if (Utf16ToUtf8(bytes.substr(2), big, text, &bad_offset)) return true;
    // The line is counted over whatever the converter left in text, which places the error near
    // where conversion stopped.
    error->line = LineOf(*text);
    error->reason = "the file is not valid UTF-16 text";
    return false;
  }
  const bool utf8_mark = bytes.substr(0, 3) == "\xEF\xBB\xBF";
  if (utf8_mark) bytes.remove_prefix(3);
  const size_t valid = platform::ValidUtf8Length(bytes);
  if (valid == bytes.size()) {
    text->assign(bytes);
  } else if (!utf8_mark) {
    *text = Windows1252ToUtf8(bytes);
    *windows_1252 = true;
  } else {
    // A UTF-8 mark makes invalid bytes an error, reported on the line holding the first invalid
    // byte.
    error->line = LineOf(bytes.substr(0, valid));
    error->reason = "the file is marked as UTF-8 but is not valid UTF-8 text";
    return false;
  }
  return true;
}

class Parser {
 public:
  // windows_1252: the file's 8-bit text was Windows-1252, and so is the
  // 8-bit text data of its hex values.
  Parser(std::vector<std::string_view> lines, bool windows_1252, RegScript* script, ScriptStatus* error)
      : lines_(std::move(lines)), windows_1252_(windows_1252), script_(script), error_(error) {}

  bool Run() {
    if (!ParseHeader()) return false;
    // The pre-increment skips the header line, whose index ParseHeader left in index_; blank lines
    // and lines starting with ';' are skipped.
    for (++index_; index_ < lines_.size(); ++index_) {
      std::string_view line = TrimBlanks(lines_[index_]);
      if (line.empty() || line.front() == ';') continue;
      // The first non-blank character picks the line kind; a value line starts with a quoted name
      // or @ for the default value.
      bool ok = line.front() == '['                     ? ParseKeyLine(line)
                : line.front() == '"' || line.front() == '@' ? ParseValueLine(line)
                                                             : Fail("not a key, a value or a comment");
      if (!ok) return false;
    }
    return true;
  }

 private:
  bool Fail(std::string reason) {
    // index_ is 0-based while reported lines are 1-based, so the line number follows whichever
    // line the parser is on, including continuation lines.
    error_->line = static_cast<int>(index_) + 1;
    error_->reason = std::move(reason);
    return false;
  }

  bool ParseHeader() {
    while (index_ < lines_.size() && TrimBlanks(lines_[index_]).empty()) ++index_;
    std::string_view header = index_ < lines_.size() ? TrimBlanks(lines_[index_]) : std::string_view();
    if (header == kVersion5Header) {
      script_->format = ScriptFormat::Version5;
    } else if (header == kRegedit4Header) {
      script_->format = ScriptFormat::Regedit4;
    } else {
      if (index_ == lines_.size()) index_ = 0;
      return Fail("not a registry script: the first line must be \"" + std::string(kVersion5Header) +
                  "\" or \"" + std::string(kRegedit4Header) + "\"");
    }
    // Clears keys left from earlier use of the same script, so a parsed script holds only this
    // file's keys.
    script_->keys.clear();
    return true;
  }

  bool ParseKeyLine(std::string_view line) {
    if (line.back() != ']') return Fail("missing ] at the end of the key name");
    // Drops the brackets; a leading '-' inside them marks the key for deletion, as in
    // [-HKEY_CURRENT_USER\x].
    std::string_view name = line.substr(1, line.size() - 2);
    ScriptKey key;
    key.remove = !name.empty() && name.front() == '-';
    if (key.remove) name.remove_prefix(1);
    if (!platform::ParseHiveName(name, &key.hive, &key.path)) {
      return Fail("unknown root key in [" + std::string(name) + "]");
    }
    while (!key.path.empty() && key.path.back() == '\\') key.path.pop_back();
    for (size_t start = 0; start < key.path.size();) {
      size_t end = key.path.find('\\', start);
      if (end == std::string::npos) end = key.path.size();
      if (end == start) return Fail("empty key name in [" + std::string(name) + "]");
      if (end - start > kMaxKeyNameLength) return Fail("key name longer than 255 characters");
      start = end + 1;
    }
    // A bare root such as [-HKEY_LOCAL_MACHINE] has an empty path after parsing, and deleting it
    // is refused.
    if (key.remove && key.path.empty()) return Fail("a root key cannot be deleted");
    script_->keys.push_back(std::move(key));
    return true;
  }

  bool ParseValueLine(std::string_view line) {
    if (script_->keys.empty()) return Fail("value before any [key] line");
    // Values attach to the most recently parsed key, which is why a value line before any key line
    // fails.
    ScriptKey& key = script_->keys.back();
    if (key.remove) return Fail("value under a key that is being deleted");
    ScriptValue value;
    std::string_view rest = line;
    if (rest.front() == '@') {
      rest.remove_prefix(1);
    } else if (!ParseQuoted(&rest, &value.name)) {
      return Fail("unterminated value name");
    }
    // Blanks are allowed around '=', so "name" = dword:1 parses like "name"=dword:1.
    rest = TrimLeft(rest);
    if (rest.empty() || rest.front() != '=') return Fail("= expected after the value name");
    rest = TrimBlanks(rest.substr(1));
    if (!ParseData(rest, &value)) return false;
    key.values.push_back(std::move(value));
    return true;
  }

  // Reads a quoted text whose opening quote starts *rest, with the escapes
  // \\ and \" (any other backslash stands for itself); *rest then holds what
  // follows the closing quote.
  static bool ParseQuoted(std::string_view* rest, std::string* text) {
    text->clear();
    for (size_t i = 1; i < rest->size(); ++i) {
      char c = (*rest)[i];
      if (c == '"') {
        rest->remove_prefix(i + 1);
        return true;
      }
      if (c == '\\' && i + 1 < rest->size() && ((*rest)[i + 1] == '\\' || (*rest)[i + 1] == '"')) c = (*rest)[++i];
      text->push_back(c);
    }
    return false;
  }

  bool ParseData(std::string_view data, ScriptValue* value) {
    // A data of exactly "-" marks the value for deletion and carries no data.
    if (data == "-") {
      value->remove = true;
      return true;
    }
    if (!data.empty() && data.front() == '"') {
      std::string text;
      if (!ParseQuoted(&data, &text)) return Fail("unterminated string");
      if (!TrimBlanks(data).empty()) return Fail("unexpected text after the closing quote");
      // A quoted string becomes REG_SZ data: the unescaped text bytes plus one terminating zero.
      value->value = RegValue{RegType::String, std::vector<uint8_t>(text.begin(), text.end())};
      value->value.data.push_back(0);
      return true;
    }
    if (StartsWithIgnoringCase(data, "dword:")) {
      uint32_t number = 0;
      // Takes 1 to 8 hex digits after "dword:"; the number is stored little-endian, so
      // dword:12345678 becomes 78 56 34 12.
      if (!ParseHexNumber(data.substr(6), 8, &number)) return Fail("bad dword value (1 to 8 hex digits expected)");
      value->value.type = RegType::Dword;
      for (int i = 0; i < 4; ++i) value->value.data.push_back(static_cast<uint8_t>(number >> (8 * i)));
      return true;
    }
    if (StartsWithIgnoringCase(data, "hex")) return ParseHexValue(data.substr(3), &value->value);
    return Fail("unknown kind of value data");
  }

  // "hex:..." or "hex(n):..." after the word hex.
  bool ParseHexValue(std::string_view data, RegValue* value) {
    // Plain "hex:" means binary; "hex(n):" gives the type as up to 8 hex digits, cast to RegType
    // as they are.
    uint32_t type = static_cast<uint32_t>(RegType::Binary);
    if (!data.empty() && data.front() == '(') {
      size_t close = data.find(')');
      if (close == std::string_view::npos || !ParseHexNumber(data.substr(1, close - 1), 8, &type)) {
        return Fail("bad value type in hex(...)");
      }
      data.remove_prefix(close + 1);
    }
    if (data.empty() || data.front() != ':') return Fail(": expected after hex");
    value->type = static_cast<RegType>(type);
    if (!ParseHexBytes(data.substr(1), &value->data)) return false;
    // Only text types are re-encoded; other types keep their bytes exactly as written.
    if (!IsUtf16TextType(value->type)) return true;
    if (script_->format == ScriptFormat::Regedit4) {
      // 8-bit text data: UTF-8 as it is, else Windows-1252 as the file's.
      std::string_view bytes(reinterpret_cast<const char*>(value->data.data()), value->data.size());
      // In an 8-bit file, text bytes that are valid UTF-8 are kept unless the file as a whole was
      // Windows-1252, in which case they are converted like the file's text.
      if (!windows_1252_ && platform::IsValidUtf8(bytes)) return true;
      std::string utf8 = Windows1252ToUtf8(bytes);
      value->data.assign(utf8.begin(), utf8.end());
      return true;
    }
    std::string utf8;
    std::string_view utf16(reinterpret_cast<const char*>(value->data.data()), value->data.size());
    // In a Version 5.00 file text data is UTF-16 little-endian, converted here to UTF-8 so
    // in-memory text is the same whatever the source format.
    if (!Utf16ToUtf8(utf16, false, &utf8)) return Fail("text data that is not valid UTF-16");
    value->data.assign(utf8.begin(), utf8.end());
    return true;
  }

  // Comma-separated bytes; a line ending in a backslash continues on the next.
  bool ParseHexBytes(std::string_view data, std::vector<uint8_t>* bytes) {
    for (;;) {
      data = TrimBlanks(data);
      // A final backslash means the byte list continues on the next line; it is removed before the
      // bytes on this line are split.
      const bool continued = !data.empty() && data.back() == '\\';
      if (continued) data = TrimBlanks(data.substr(0, data.size() - 1));
      while (!data.empty()) {
        size_t comma = data.find(',');
        std::string_view token = TrimBlanks(data.substr(0, comma));
        uint32_t byte = 0;
        // Only the last comma of a line may have nothing after it.
        if (!(token.empty() && comma == std::string_view::npos)) {
          if (!ParseHexNumber(token, 2, &byte)) return Fail("bad hex byte \"" + std::string(token) + "\"");
          bytes->push_back(static_cast<uint8_t>(byte));
        }
        // No comma left means this token was the last on the line.
        data = comma == std::string_view::npos ? std::string_view() : data.substr(comma + 1);
      }
      if (!continued) return true;
      // Continuation advances the shared index, so Run resumes after the last line consumed; at
      // the file's end the index is restored so the error names the line with the backslash.
      if (++index_ == lines_.size()) {
        --index_;
        return Fail("continuation line missing at the end of the file");
      }
      data = lines_[index_];
    }
  }

  // Views into the decoded text, which must outlive the parser.
  std::vector<std::string_view> lines_;
  const bool windows_1252_;
  RegScript* script_;
  ScriptStatus* error_;
  size_t index_ = 0;
};

// --- Writing -------------------------------------------------------------

std::string Quote(std::string_view text) {
  // Escapes exactly the two characters ParseQuoted unescapes, so quoting and parsing round-trip.
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') quoted.push_back('\\');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

bool SpansLines(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// A string value that can be written as "text": one terminating zero, no
// other zero, on one line, and (in a Version 5.00 file) UTF-8.
bool IsPlainString(const RegValue& value, ScriptFormat format) {
  // Other string shapes, such as a missing terminator or embedded zeros, fall back to the hex form
  // so no bytes are lost.
  if (value.type != RegType::String || value.data.empty() || value.data.back() != 0) return false;
  std::string_view text(reinterpret_cast<const char*>(value.data.data()), value.data.size() - 1);
  return text.find('\0') == std::string_view::npos && !SpansLines(text) &&
         (format == ScriptFormat::Regedit4 || platform::IsValidUtf8(text));
}

void AppendHexBytes(std::string_view bytes, std::string* line) {
  // Starts counting from the line's current length, so the prefix such as "name"=hex: counts
  // toward the wrap column.
  size_t column = line->size();
  for (size_t i = 0; i < bytes.size(); ++i) {
    char piece[4];
    std::snprintf(piece, sizeof piece, "%02x", static_cast<unsigned char>(bytes[i]));
    *line += piece;
    column += 2;
    // No comma after the last byte.
    if (i + 1 == bytes.size()) break;
    *line += ',';
    ++column;
    // Wraps only after a comma, ending the line with a backslash and indenting the next by two
    // spaces, which resets the column to 2.
    if (column > kWrapColumn) {
      *line += "\\\r\n  ";
      column = 2;
    }
  }
}

bool FormatValue(const ScriptValue& value, ScriptFormat format, std::string* line, std::string* error) {
  *line = value.name.empty() ? "@" : Quote(value.name);
  *line += '=';
  if (value.remove) {
    *line += '-';
    return true;
  }
  const RegValue& data = value.value;
  if (IsPlainString(data, format)) {
    *line += Quote(std::string_view(reinterpret_cast<const char*>(data.data.data()), data.data.size() - 1));
    return true;
  }
  // Only a four-byte DWORD gets the dword: form; bytes 78 56 34 12 print as dword:12345678, and
  // other sizes fall through to hex.
  if (data.type == RegType::Dword && data.data.size() == 4) {
    char number[16];
    std::snprintf(number, sizeof number, "dword:%02x%02x%02x%02x", data.data[3], data.data[2], data.data[1],
                  data.data[0]);
    *line += number;
    return true;
  }
  std::string bytes(data.data.begin(), data.data.end());
  // Text in memory is UTF-8, so a Version 5.00 file needs it back as UTF-16 little-endian before
  // it is written as hex.
  if (format == ScriptFormat::Version5 && IsUtf16TextType(data.type)) {
    std::string utf16;
    if (!Utf8ToUtf16Le(bytes, &utf16)) {
      *error = "value " + Quote(value.name) + " is not UTF-8 text; an 8-bit (REGEDIT4) file can hold it";
      return false;
    }
    bytes = std::move(utf16);
  }
  // Binary uses plain "hex:"; every other type writes its number in hex, matching what
  // ParseHexValue reads.
  if (data.type == RegType::Binary) {
    *line += "hex:";
  } else {
    char prefix[24];
    std::snprintf(prefix, sizeof prefix, "hex(%x):", static_cast<unsigned>(data.type));
    *line += prefix;
  }
  AppendHexBytes(bytes, line);
  return true;
}

ScriptStatus FormatFailure(std::string reason) { return {0, std::move(reason)}; }

}  // namespace

ScriptStatus ParseRegScript(std::string_view bytes, RegScript* script) {
  ScriptStatus status;
  std::string text;
  bool windows_1252 = false;
  // Decoding must succeed before parsing; both write into the same status, so the first failure is
  // the one returned.
  const bool parsed = DecodeFile(bytes, &text, &windows_1252, &status) &&
                      Parser(SplitLines(text), windows_1252, script, &status).Run();
  // Every failure gives its reason; a failure without one must still fail.
  if (!parsed && status.reason.empty()) status.reason = "not a registry script";
  return status;
}

ScriptStatus FormatRegScript(const RegScript& script, std::string* bytes) {
  const bool version5 = script.format == ScriptFormat::Version5;
  std::string text(version5 ? kVersion5Header : kRegedit4Header);
  text += "\r\n";
  for (const ScriptKey& key : script.keys) {
    std::string name = platform::HiveName(key.hive);
    if (!key.path.empty()) name += "\\" + key.path;
    // Names with line breaks would split the key line and could not be read back; Version 5.00
    // also needs valid UTF-8 to convert to UTF-16.
    if (SpansLines(name) || (version5 && !platform::IsValidUtf8(name))) {
      return FormatFailure("key name " + Quote(name) + " cannot be written in this kind of file");
    }
    // Each key is preceded by a blank line and prefixed with '-' when it is marked for deletion.
    text += "\r\n[" + std::string(key.remove ? "-" : "") + name + "]\r\n";
    for (const ScriptValue& value : key.values) {
      std::string line;
      if (SpansLines(value.name) || (version5 && !platform::IsValidUtf8(value.name))) {
        return FormatFailure("value name " + Quote(value.name) + " cannot be written in this kind of file");
      }
      std::string why;
      if (!FormatValue(value, script.format, &line, &why)) return FormatFailure(why);
      text += line + "\r\n";
    }
  }
  // The file ends with a blank line after the last key.
  text += "\r\n";
  // A REGEDIT4 file is written as the 8-bit text itself, without conversion.
  if (!version5) {
    *bytes = std::move(text);
    return {};
  }
  std::string utf16;
  Utf8ToUtf16Le(text, &utf16);  // every part was checked above
  *bytes = "\xFF\xFE" + utf16;
  return {};
}

}  // namespace orn::regscript
