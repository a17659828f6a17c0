/*
 * Implements TraceLog. Each Log call fills a fixed-size record, offers it to the RecordQueue, then
 * formats a timestamped, tagged line. When file output is on, the line is appended to the current
 * file, and the log switches to the day's overflow file after any write that reaches the size
 * limit. The set-up calls depend on one another in the order SetUpTraceLog uses. One mutex guards
 * every member, and WriteLine runs only under Log's lock. Free functions read the registry for the
 * test-machine marker and the log folder.
 */
#include "solution/core/trace_log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/ignore_result.h"
#include "platform/registry.h"
#include "platform/setting_reads.h"
#include "platform/text.h"

namespace orn::solution {
namespace fs = std::filesystem;

namespace {

constexpr const char* kTestMachineKey = "Software\\ORN\\Helpwise";
constexpr const char* kInstallKey = "SOFTWARE\\Tandrel\\ORN\\Helpwise";
constexpr const char* kDefaultInstallPath = "C:\\Program Files\\Tandrel\\bin\\OrnHelpwise\\";
constexpr size_t kMaxFolderChars = 260;

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Tags are nine characters wide.
constexpr const char* kTags[10] = {"##FATAL##", "##ERROR##", "#WARNING#", "###INFO##", "##DEBUG##",
                                   " ASDEV1  ", " ASDEV2  ", " INTERNAL", "   USER  ", " GENERAL "};
constexpr const char* kCommentTag = " COMMENT ";

// snprintf returns the length it wanted, so the result is capped at 599 characters and a negative
// (error) result gives an empty string; the untrimmed trace text is appended outside Format for
// this reason.
std::string Format(const char* format, auto... values) {
  char buffer[600];
  int length = std::snprintf(buffer, sizeof buffer, format, values...);
  return std::string(buffer, length < 0 ? 0 : std::min<size_t>(static_cast<size_t>(length), sizeof buffer - 1));
}

std::string WithSeparator(std::string folder) {
  // An empty folder stays empty, so names built on it are relative to the working directory.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// Out-of-range months are clamped, so 0 gives "Jan" and 13 gives "Dec" instead of indexing outside
// kMonths.
const char* MonthName(int month) { return kMonths[std::clamp(month, 1, 12) - 1]; }

// Writes the line and CR LF to the file, emptying it first when asked (the
// file is then replaced by one of just this line, never written through what
// held its name). Answers the file's size afterwards; nothing when it could
// not be written.
std::optional<uint64_t> AppendLine(const std::string& path, const std::string& line, bool truncate) {
  const std::string bytes = line + "\r\n";
  if (truncate) {
    if (!platform::WriteFileAtomically(path, bytes).ok()) return std::nullopt;
    // After an atomic replace the file holds exactly these bytes, so their count is its size.
    return bytes.size();
  }
  platform::AppendingFile file = platform::AppendingFile::Open(path);
  if (!file.IsOpen() || !file.Append(bytes).ok()) return std::nullopt;
  // The size after the append is what WriteLine compares against the limit.
  return file.State().size;
}

}  // namespace

SystemTime LocalSystemTime() {
  platform::LocalTimestamp now = platform::LocalNowWithMilliseconds();
  SystemTime time;
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
  time.year = static_cast<uint16_t>(now.local.tm_year + 1900);
  time.month = static_cast<uint16_t>(now.local.tm_mon + 1);
  time.day_of_week = static_cast<uint16_t>(now.local.tm_wday);
  time.day = static_cast<uint16_t>(now.local.tm_mday);
  time.hour = static_cast<uint16_t>(now.local.tm_hour);
  time.minute = static_cast<uint16_t>(now.local.tm_min);
  time.second = static_cast<uint16_t>(now.local.tm_sec);
  time.milliseconds = static_cast<uint16_t>(now.milliseconds);
  return time;
}

TraceLog::TraceLog() : TraceLog(IsTestMachine(), LocalSystemTime) {}

TraceLog::TraceLog(bool test_machine, TraceClock clock) : clock_(std::move(clock)) {
  if (test_machine) {
    // Levels 2 to 6 (warning to dev2) get tags only here, so on other machines Log drops them.
    for (uint32_t level = kTraceWarning; level <= kTraceDev2; ++level) tags_[level] = kTags[level];
  }
  // Fatal, error, internal, user and general are enabled on every machine; info and debug only
  // through the loop above.
  for (uint32_t level : {kTraceInternal, kTraceUser, kTraceGeneral, kTraceFatal, kTraceError}) {
    tags_[level] = kTags[level];
  }
}

void TraceLog::ConfigureTraceLog(uint32_t capacity, uint32_t size_limit_kb, uint32_t date_order,
                                 RecordQueue::Notify notify) {
  std::lock_guard lock(mutex_);
  size_limit_kb_ = size_limit_kb;
  date_order_ = date_order;
  // Until this runs the queue is not created, so Log reports every record as refused.
  queue_.CreateQueue(capacity, sizeof(TraceRecord), std::move(notify));
}

void TraceLog::SetFolder(std::string_view folder) {
  std::string path(folder);
  // Strips one trailing separator of either kind before creating the folders; WithSeparator then
  // adds '/' back.
  if (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  // The folder is created outside the lock, and the path is stored even when creation fails.
  platform::IgnoreResult(platform::CreateFolders(path), "a folder that cannot be made only loses the lines");
  std::lock_guard lock(mutex_);
  folder_ = WithSeparator(path);
}

void TraceLog::SetTruncateOnFirstWrite(bool truncate) {
  std::lock_guard lock(mutex_);
  truncate_on_first_write_ = truncate;
}

void TraceLog::StartDailyFile(std::string_view name) {
  std::lock_guard lock(mutex_);
  // The whole date is the local one, so the name never mixes two days.
  SystemTime now = clock_();
  // %02d is a minimum width, so the year prints with all four digits.
  current_file_ = Format("%s%s_%02d%s%02d_%03d.txt", folder_.c_str(), std::string(name).c_str(), now.day,
                         MonthName(now.month), now.year, daily_index_);
  // Rotation runs after naming and only for a truncating start, so the shifted _000 file frees the
  // name just chosen.
  if (truncate_on_first_write_) RotateDailyFiles(folder_, name);
  // The first line goes to the daily file, not to an overflow name.
  new_file_needed_ = false;
}

uint8_t TraceLog::GetOutputFlags() const {
  std::lock_guard lock(mutex_);
  return output_flags_;
}

void TraceLog::SetOutputFlags(uint8_t flags) {
  std::lock_guard lock(mutex_);
  output_flags_ = flags;
}

std::string TraceLog::current_file() const {
  std::lock_guard lock(mutex_);
  return current_file_;
}

uint8_t TraceLog::overflow_count() const {
  std::lock_guard lock(mutex_);
  return overflow_count_;
}

int TraceLog::Log(uint32_t level, std::string_view text) {
  std::lock_guard lock(mutex_);
  // Only levels 0 to 9 index tags_; anything larger skips the filter and the array.
  const bool unfiltered = level > kTraceGeneral;
  if (!unfiltered && tags_[level] == nullptr) return 0;

  TraceRecord record;
  record.level = level;
  // record.text starts zeroed, so copying at most 255 characters always leaves the terminator at
  // index 255.
  size_t length = std::min(text.size(), kTraceTextChars);
  std::memcpy(record.text, text.data(), length);
  record.time = clock_();
  // The record is offered before formatting, and a refusal only changes the return value; the file
  // write still follows.
  int refused = queue_.PutRecord(&record, sizeof record) == RecordQueue::kOk ? 0 : 1;

  // Every level above 9 is a comment: no other tag is defined for them.
  const char* tag = unfiltered ? kCommentTag : tags_[level];
  const SystemTime& t = record.time;
  // %04d pads milliseconds to four digits, so 42 prints as "0042".
  std::string line = Format("%02d/%02d/%02d - %02d:%02d:%02d:%04d [%s] ", t.month, t.day, t.year, t.hour, t.minute,
                            t.second, t.milliseconds, tag);
  line.append(record.text, length);
  if (output_flags_ & kFileOutput) WriteLine(line, t);
  return refused;
}

void TraceLog::WriteLine(const std::string& line, const SystemTime& now) {
  if (new_file_needed_) {
    // Date order 1 puts the month first; any other value puts the day first.
    int first = date_order_ == 1 ? now.month : now.day;
    int second = date_order_ == 1 ? now.day : now.month;
    current_file_ = Format("%s%02d%02d%02d_Trace%03d.txt", folder_.c_str(), first, second, now.year, 0);
    new_file_needed_ = false;
  }
  const bool truncate = truncate_on_first_write_;
  const std::optional<uint64_t> size = AppendLine(current_file_, line, truncate);
  // The check follows the write, so the line that reaches the limit stays in the old file, and the
  // next line opens the overflow file. With 64 KB the limit is 65536 bytes.
  if (size && *size >= static_cast<uint64_t>(size_limit_kb_) * 1024) {
    new_file_needed_ = true;
    ++overflow_count_;
  }
  // Truncation is cleared only after a successful write, so a failed first write tries again on
  // the next line.
  if (size && truncate) truncate_on_first_write_ = false;
}

void RotateDailyFiles(const std::string& folder, std::string_view name) {
  std::string base = WithSeparator(folder);
  std::vector<std::string> found;
  std::error_code error;
  // An empty folder is listed as "."; an unreadable folder sets error and yields no entries.
  for (const fs::directory_entry& entry : fs::directory_iterator(base.empty() ? "." : base, error)) {
    std::string file = entry.path().filename().string();
    // Matches case-insensitively on the name prefix and the ".txt" suffix, so other programs'
    // files in the folder are not touched.
    if (file.size() >= name.size() + 4 && platform::EqualsIgnoringCase(file.substr(0, name.size()), name) &&
        platform::EqualsIgnoringCase(file.substr(file.size() - 4), ".txt")) {
      found.push_back(file);
    }
  }
  std::sort(found.begin(), found.end());  // the order the system lists them in

  // The date part is the 9 characters before the last 8 ("_000.txt"), the
  // generation the digit before ".txt".
  const std::string stem = base + std::string(name);
  std::string current, current_target, older, older_target, oldest;
  auto generation_path = [&](const std::string& date, int index) {
    return Format("%s_%s_%03d.txt", stem.c_str(), date.c_str(), index);
  };
  for (const std::string& file : found) {
    // Names shorter than 17 characters cannot hold "_" plus the 9-character date plus "_000.txt".
    if (file.size() < 17) continue;
    std::string date = file.substr(file.size() - 17, 9);
    // When several dates share a generation digit, the last name in sorted order decides that
    // generation's paths.
    switch (file[file.size() - 5]) {
      case '0':
        current = generation_path(date, 0);
        current_target = generation_path(date, 1);
        break;
      case '1':
        older = generation_path(date, 1);
        older_target = generation_path(date, 2);
        break;
      case '2':
        oldest = generation_path(date, 2);
        break;
      default:
        break;
    }
  }
  // The oldest goes first and the renames run from older to newer, so each target name is already
  // free when it is taken.
  if (!oldest.empty() && fs::exists(oldest, error)) fs::remove(oldest, error);
  if (!older.empty() && fs::exists(older, error)) fs::rename(older, older_target, error);
  if (!current.empty() && fs::exists(current, error)) fs::rename(current, current_target, error);
}

bool IsTestMachine() {
  const std::string flag = platform::StringSetting(platform::Hive::LocalMachine, kTestMachineKey, "velTesting", 256);
  // Only the first character matters: "1" and "10" count, "0" and empty do not.
  return !flag.empty() && flag[0] == '1';
}

std::string TraceLogFolder(std::string_view name) {
  std::string install = platform::StringSetting(platform::Hive::LocalMachine, kInstallKey, "installPath", 4096);
  if (install.empty()) install = kDefaultInstallPath;
  std::string folder = WithSeparator(platform::NativePath(install)) + "logs/";
  // A folder path of 260 characters or more falls back to the default install path.
  if (folder.size() >= kMaxFolderChars) folder = WithSeparator(platform::NativePath(kDefaultInstallPath)) + "logs/";
  // That folder is the machine's, kept by whoever installed the solution;
  // an account that does not keep it traces into a folder of its own.
  const std::string own =
      platform::JoinPath(platform::GetFolder(platform::Folder::LocalAppData), std::string(name) + "/logs/");
  // The registry test shows the account's own LocalAppData folder returned when the install folder
  // belongs to another account.
  return platform::FolderForThisAccount(folder, own);
}

void SetUpTraceLog(TraceLog& log, std::string_view name) {
  // Runs in the order the set-up needs: the queue before any Log, the folder and the truncate flag
  // before StartDailyFile names and rotates, and an OR into the output flags that keeps their
  // other bits.
  log.ConfigureTraceLog(250, 64, 0);
  log.SetFolder(TraceLogFolder(name));
  log.SetTruncateOnFirstWrite(true);
  log.StartDailyFile(name);
  log.SetOutputFlags(log.GetOutputFlags() | TraceLog::kFileOutput);
}

}  // namespace orn::solution
