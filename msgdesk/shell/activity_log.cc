// The activity log. The size limit counts line breaks the way the log has
// always counted them: "\n" searched from the second byte on, lines = hits
// + 1, trimmed when lines > 5000. Counting the whole file before every line
// would make each line cost as much as the log is long, so the count is kept
// between calls for the file as last seen (identity, size and modification
// time) and the file is only read again when it changed underneath. A trim
// rewrites the log once per 500 lines, so its cost per line stays bounded.
// Where the log lives is worked out once, its folder held open, and again
// only when the machine's registry store (which names the folder) has
// changed or the log could not be opened (a folder renamed meanwhile keeps
// the log until then). The log lies in the shared message folder: it is
// opened as platform/files.h opens every file, so nothing another account
// plants at its name is written through.
#include "msgdesk/shell/activity_log.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>

#include "platform/clock.h"
#include "platform/file_state.h"
#include "platform/files.h"
#include "platform/folder_handle.h"
#include "platform/folders.h"
#include "platform/ignore_result.h"
#include "platform/message_folder.h"
#include "platform/profile_file.h"
#include "platform/registry.h"
#include "platform/setting_reads.h"
#include "platform/text.h"

namespace orn::shell {
namespace {

constexpr const char* kShellFoldersKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr const char* kCommonAppDataValue = "Common AppData";
constexpr size_t kCommonAppDataBufferSize = 512;

constexpr const char* kLogSwitchKey = "log";
constexpr size_t kLogSwitchBufferSize = 1028;

// Line breaks before this offset are not counted.
constexpr uintmax_t kFirstCountedOffset = 1;

// ---------------------------------------------------------------------------
// Where the log lives.

// The machine's common application-data folder as the system's shell-folder
// table names it, else the platform's own.
std::string CommonAppDataFolder() {
  const std::string folder = platform::StringSetting(platform::Hive::LocalMachine, kShellFoldersKey,
                                                     kCommonAppDataValue, kCommonAppDataBufferSize);
  if (!folder.empty()) {
    const bool drive_letter = folder.size() >= 2 && folder[1] == ':';
    return drive_letter ? platform::MapDrivePath(folder) : folder;
  }
  return platform::GetFolder(platform::Folder::CommonAppData);
}

// Where the log lies: its path, and its folder held open with the folders
// leading to it made when it is worked out (a folder that cannot be made
// fails the write later).
struct LogPlace {
  std::string path;
  std::string name;
  platform::FolderHandle folder;
};

LogPlace LocateLog() {
  const platform::MessageFolderLayout layout = platform::MessageFolderLayout::Below(CommonAppDataFolder());
  LogPlace place;
  place.path = layout.activity_log;
  place.name = std::filesystem::path(layout.activity_log).filename().string();
  platform::FileStatus status;
  place.folder = platform::FolderHandle::Open(layout.message_folder, true, &status);
  return place;
}

// The place as last worked out, kept while the machine's registry store is
// unchanged. Its folder stays open between lines, so that a line costs no
// walk along the path; a write that fails makes the place be worked out
// again (the folder may have gone).
class LogLocation {
 public:
  const LogPlace& Current() {
    const platform::RegistryChangeMark mark = platform::CurrentChangeMark(platform::Hive::LocalMachine);
    if (!known_ || mark != mark_) {
      place_ = LocateLog();
      mark_ = mark;
      known_ = true;
    }
    return place_;
  }

  // Works the place out again at the next use.
  void Forget() { known_ = false; }

 private:
  bool known_ = false;
  platform::RegistryChangeMark mark_;
  LogPlace place_;
};

// ---------------------------------------------------------------------------
// The line-break count kept between calls.

// Counted line breaks in bytes that start at offset `at` of the file.
size_t CountedBreaks(std::string_view bytes, uintmax_t at) {
  if (at < kFirstCountedOffset) bytes.remove_prefix(std::min<size_t>(bytes.size(), kFirstCountedOffset - at));
  return static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
}

// Reads the file once to count its line breaks; nullopt when unreadable.
std::optional<size_t> CountFileBreaks(const std::string& path) {
  platform::FileStream in = platform::OpenFileStream(path, "rb");
  if (!in) return std::nullopt;
  char buffer[64 * 1024];
  size_t breaks = 0;
  uintmax_t offset = 0;
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof(buffer), in.get())) > 0) {
    breaks += CountedBreaks(std::string_view(buffer, got), offset);
    offset += got;
  }
  if (std::ferror(in.get())) return std::nullopt;
  return breaks;
}

using platform::FileState;

class BreakCount {
 public:
  // The count for the file in the given state: remembered when the file is
  // as last seen, else counted afresh. nullopt when the file is missing or
  // unreadable.
  std::optional<size_t> Current(const std::string& path, const FileState& state) {
    if (!state.exists) return std::nullopt;
    if (IsKnown(path, state)) return breaks_;
    std::optional<size_t> breaks = CountFileBreaks(path);
    if (breaks && platform::GetFileState(path) == state) Remember(path, state, *breaks);
    return breaks;
  }

  // The count when the file is as last seen (or missing: 0), without
  // reading the file.
  std::optional<size_t> Known(const std::string& path, const FileState& state) const {
    if (!state.exists || state.size == 0) return 0;
    if (IsKnown(path, state)) return breaks_;
    return std::nullopt;
  }

  void Remember(const std::string& path, const FileState& state, size_t breaks) {
    path_ = path;
    state_ = state;
    breaks_ = breaks;
    valid_ = true;
  }

  void Forget() { valid_ = false; }

 private:
  bool IsKnown(const std::string& path, const FileState& state) const {
    return valid_ && path == path_ && state == state_;
  }

  bool valid_ = false;
  std::string path_;
  FileState state_;
  size_t breaks_ = 0;
};

// The log is written from the main window's thread; the lock only keeps a
// stray caller from another thread from corrupting the remembered count.
std::mutex log_mutex;
LogLocation log_location;
BreakCount break_count;

// ---------------------------------------------------------------------------
// Writing.

std::string TimeStamp() {
  const std::tm now = platform::LocalNow();
  char stamp[64];
  std::strftime(stamp, sizeof(stamp), "%m-%d-%Y,%H:%M:%S", &now);
  return stamp;
}

// Removes the oldest lines: everything up to and including the
// kLinesTrimmed-th counted line break; the rest replaces the file.
void RemoveOldestLines(const std::string& path) {
  std::string content;
  if (!platform::ReadWholeFile(path, &content).ok()) return;
  size_t hits = 0;
  size_t position = kFirstCountedOffset;
  size_t cut = std::string::npos;
  while ((position = content.find('\n', position)) != std::string::npos) {
    if (++hits == kLinesTrimmed) {
      cut = position + 1;
      break;
    }
    ++position;
  }
  if (cut == std::string::npos) return;
  const std::string_view rest = std::string_view(content).substr(cut);
  if (!platform::WriteFileAtomically(path, rest).ok()) {
    break_count.Forget();
    return;
  }
  const FileState state = platform::GetFileState(path);
  if (state.exists) break_count.Remember(path, state, CountedBreaks(rest, 0));
}

// Whether the log, in the given state, holds more lines than it may.
bool IsFull(const std::string& path, const FileState& state) {
  const std::optional<size_t> breaks = break_count.Current(path, state);
  return breaks && *breaks + 1 > kTrimAboveLines;
}

// Appends the bytes to the log, trimming a full log first when asked; the
// log's state is read from the open file, before and after the write. False
// when the log could neither be opened nor created.
bool Append(const LogPlace& place, std::string_view bytes, bool trim_first) {
  const std::string& path = place.path;
  platform::AppendingFile log = platform::AppendingFile::OpenIn(place.folder, place.name);
  if (!log.IsOpen()) return false;
  FileState before = log.State();
  if (trim_first && IsFull(path, before)) {
    platform::IgnoreResult(log.Close(), "nothing was written through it: it is closed only to be trimmed");
    RemoveOldestLines(path);
    log = platform::AppendingFile::OpenIn(place.folder, place.name);
    if (!log.IsOpen()) return false;
    before = log.State();
  }
  const std::optional<size_t> breaks = break_count.Known(path, before);
  const bool written = log.Append(bytes).ok();
  const FileState after = log.State();
  if (!log.Close().ok() || !written) {
    break_count.Forget();
    return true;
  }
  // Only a file grown by exactly these bytes keeps a known count.
  if (breaks && after.exists && after.size == before.size + bytes.size()) {
    break_count.Remember(path, after, *breaks + CountedBreaks(bytes, before.size));
  } else {
    break_count.Forget();
  }
  return true;
}

// Writes the bytes to the log. A log that cannot be opened is located again
// (its folders made anew) and tried once more; if that fails too, the bytes
// are lost.
void Write(std::string_view bytes, bool trim_first) {
  std::lock_guard lock(log_mutex);
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (Append(log_location.Current(), bytes, trim_first)) return;
    log_location.Forget();
  }
}

}  // namespace

std::string ActivityLogPath() {
  std::lock_guard lock(log_mutex);
  return log_location.Current().path;
}

void LogLine(std::string_view text) {
  std::string line = TimeStamp();
  line += " - ";
  line += text;
  line += "\r\n";
  Write(line, true);
}

void LogStarted() { Write("\r\n########## --- Started Program " + TimeStamp() + " --- ##########\r\n", false); }

void LogExited() { Write("########## --- Exited Program " + TimeStamp() + " --- ##########\r\n", false); }

bool ReadLoggingEnabled(const std::string& messages_ini) {
  const std::string value = platform::ReadProfileString(messages_ini, platform::kMessagesIniSection,
                                                        kLogSwitchKey, "", kLogSwitchBufferSize);
  return platform::EqualsIgnoringCase(value, "yes");
}

}  // namespace orn::shell
