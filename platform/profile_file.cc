#include "platform/profile_file.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "platform/files.h"
#include "platform/folder_lock.h"
#include "platform/text.h"

namespace orn::platform {
namespace {

// A profile file holds a few settings; a larger one is not read, so that a
// file another account made huge cannot stall a reader (the Message Center
// reads messages.ini on its interface thread).
constexpr uint64_t kMaxProfileBytes = 1 << 20;
// How long an update waits for another writer of the folder's files.
constexpr std::chrono::milliseconds kUpdateLockLimit{2000};

// A profile file as its lines, without their line ends. Lines that are
// neither section headers nor key=value pairs are kept untouched.
struct ProfileText {
  std::vector<std::string> lines;
  std::string line_end = "\r\n";   // the file's own style; new files get CR LF
  bool ends_with_line_end = true;  // whether the last line was terminated
};

ProfileText SplitLines(const std::string& bytes) {
  ProfileText text;
  if (bytes.empty()) return text;
  size_t first_lf = bytes.find('\n');
  if (first_lf != std::string::npos && (first_lf == 0 || bytes[first_lf - 1] != '\r')) {
    text.line_end = "\n";
  }
  size_t start = 0;
  while (start < bytes.size()) {
    size_t lf = bytes.find('\n', start);
    size_t end = lf == std::string::npos ? bytes.size() : lf;
    std::string line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    text.lines.push_back(std::move(line));
    if (lf == std::string::npos) {
      text.ends_with_line_end = false;
      break;
    }
    start = lf + 1;
  }
  return text;
}

std::string JoinLines(const ProfileText& text) {
  std::string bytes;
  for (size_t i = 0; i < text.lines.size(); ++i) {
    bytes += text.lines[i];
    if (i + 1 < text.lines.size() || text.ends_with_line_end) bytes += text.line_end;
  }
  return bytes;
}

// The section name of a "[name]" line, or nullopt for any other line.
std::optional<std::string_view> SectionName(std::string_view line) {
  line = TrimBlanks(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return TrimBlanks(line.substr(1, close - 1));
}

bool IsComment(std::string_view line) {
  line = TrimBlanks(line);
  return !line.empty() && (line.front() == ';' || line.front() == '#');
}

// The key of a "key=value" line, or nullopt for any other line.
std::optional<std::string_view> KeyName(std::string_view line) {
  if (IsComment(line) || SectionName(line)) return std::nullopt;
  size_t equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return TrimBlanks(line.substr(0, equals));
}

std::string_view ValueOf(std::string_view line) {
  return TrimBlanks(line.substr(line.find('=') + 1));
}

// Indexes of the lines of key in every section of that name, in file order.
// Sections that appear twice count as one.
struct KeyLocation {
  std::vector<size_t> key_lines;
  std::optional<size_t> first_section_end;  // one past the last pair of the first such section
};

KeyLocation Locate(const ProfileText& text, std::string_view section, std::string_view key) {
  KeyLocation location;
  bool in_section = false;
  bool in_first_section = false;
  for (size_t i = 0; i < text.lines.size(); ++i) {
    const std::string& line = text.lines[i];
    if (auto name = SectionName(line)) {
      bool matches = EqualsIgnoringCase(*name, section);
      in_first_section = matches && !location.first_section_end;
      if (in_first_section) location.first_section_end = i + 1;
      in_section = matches;
      continue;
    }
    auto name = KeyName(line);
    if (!name) continue;
    if (in_first_section) location.first_section_end = i + 1;
    if (in_section && EqualsIgnoringCase(*name, key)) location.key_lines.push_back(i);
  }
  return location;
}

// A quoted value loses its quotes, as the system call drops them.
std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

bool HasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

// Names and values that would change the file's structure when written.
bool IsWritable(std::string_view section, std::string_view key, std::string_view value) {
  std::string_view trimmed_key = TrimBlanks(key);
  return !TrimBlanks(section).empty() && !trimmed_key.empty() && !HasLineBreak(section) &&
         section.find(']') == std::string_view::npos && !HasLineBreak(key) &&
         key.find('=') == std::string_view::npos && trimmed_key.front() != '[' &&
         trimmed_key.front() != ';' && trimmed_key.front() != '#' && !HasLineBreak(value);
}

// A missing file reads as empty; any other read failure is reported.
bool Load(const std::string& path, ProfileText* text) {
  std::string bytes;
  FileStatus status = ReadWholeFile(path, &bytes, kMaxProfileBytes);
  if (!status.ok() && status.error != FileError::NotFound) return false;
  *text = SplitLines(bytes);
  return true;
}

// A read-only file stays as it is, although replacing it through its folder
// would succeed.
bool Save(const std::string& path, const ProfileText& text) {
  if (IsReadOnly(path)) return false;
  return WriteFileAtomically(path, JoinLines(text)).ok();
}

// Loads the file, lets change edit its lines and saves them, all under the
// folder's lock. change answers whether there is anything to save. Nothing is
// written when the lock cannot be had in time.
bool Update(const std::string& path, const std::function<bool(ProfileText&)>& change) {
  FolderLock lock(std::filesystem::path(path).parent_path().string(), kUpdateLockLimit);
  if (!lock.held()) return false;
  ProfileText text;
  if (!Load(path, &text)) return false;
  return !change(text) || Save(path, text);
}

}  // namespace

std::string ReadProfileString(const std::string& path, std::string_view section,
                              std::string_view key, std::string_view default_value,
                              size_t buffer_size) {
  std::string value(TrimBlanks(default_value));
  std::string bytes;
  if (!key.empty() && ReadWholeFile(path, &bytes, kMaxProfileBytes).ok()) {
    ProfileText text = SplitLines(bytes);
    KeyLocation location = Locate(text, TrimBlanks(section), TrimBlanks(key));
    if (!location.key_lines.empty()) {
      value = Unquote(ValueOf(text.lines[location.key_lines.front()]));
    }
  }
  if (buffer_size == 0) return {};
  if (value.size() > buffer_size - 1) value.resize(buffer_size - 1);
  return value;
}

bool WriteProfileString(const std::string& path, std::string_view section,
                        std::string_view key, std::string_view value) {
  if (!IsWritable(section, key, value)) return false;
  section = TrimBlanks(section);
  key = TrimBlanks(key);
  return Update(path, [&](ProfileText& text) {
    KeyLocation location = Locate(text, section, key);
    if (!location.key_lines.empty()) {
      // Keep the key as the file spells it.
      std::string& line = text.lines[location.key_lines.front()];
      std::string stored_key(KeyName(line).value());
      line = stored_key + "=" + std::string(value);
    } else {
      std::string pair = std::string(key) + "=" + std::string(value);
      if (location.first_section_end) {
        text.lines.insert(text.lines.begin() + static_cast<std::ptrdiff_t>(*location.first_section_end),
                          pair);
      } else {
        text.lines.push_back("[" + std::string(section) + "]");
        text.lines.push_back(pair);
      }
    }
    text.ends_with_line_end = true;
    return true;
  });
}

bool DeleteProfileKey(const std::string& path, std::string_view section, std::string_view key) {
  return Update(path, [&](ProfileText& text) {
    KeyLocation location = Locate(text, TrimBlanks(section), TrimBlanks(key));
    for (auto line = location.key_lines.rbegin(); line != location.key_lines.rend(); ++line) {
      text.lines.erase(text.lines.begin() + static_cast<std::ptrdiff_t>(*line));
    }
    return !location.key_lines.empty();
  });
}

}  // namespace orn::platform
