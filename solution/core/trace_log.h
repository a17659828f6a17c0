// TraceLog: the solution's levelled diagnostic trace. Each enabled line goes
// to the current log file (opened and closed for every line) and, as a
// fixed-size record, into a RecordQueue. Developer levels are written only
// on machines marked as test machines. One object per process; all state is
// guarded by its lock.
//
// Files, in the log folder: the daily file NAME_DDMonYYYY_000.txt, whose two
// older generations _001 and _002 are shifted at every start, and the day's
// overflow file DDMMYYYY_Trace000.txt that follows once a file has reached
// the size limit.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "solution/core/record_queue.h"

namespace orn::solution {

enum TraceLevel : uint32_t {
  kTraceFatal = 0,
  kTraceError = 1,
  kTraceWarning = 2,   // test machines only
  kTraceInfo = 3,      // test machines only
  kTraceDebug = 4,     // test machines only
  kTraceDev1 = 5,      // test machines only
  kTraceDev2 = 6,      // test machines only
  kTraceInternal = 7,
  kTraceUser = 8,
  kTraceGeneral = 9,
  kTraceComment = 99,  // levels above 9 are never filtered
};

// A moment as the system's broken-down time gives it.
struct SystemTime {
  uint16_t year = 0;
  uint16_t month = 0;  // 1..12
  uint16_t day_of_week = 0;
  uint16_t day = 0;
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t milliseconds = 0;
};

inline constexpr size_t kTraceTextChars = 255;

// The queued form of one line: 276 bytes.
struct TraceRecord {
  uint32_t level = 0;
  char text[kTraceTextChars + 1] = {};
  SystemTime time;
};
static_assert(sizeof(TraceRecord) == 276, "a trace record is 276 bytes");

using TraceClock = std::function<SystemTime()>;
// The current local time.
SystemTime LocalSystemTime();

class TraceLog {
 public:
  static constexpr uint8_t kFileOutput = 1;  // bit 0 of the output flags

  // Reads the test-machine marker and uses the local clock.
  TraceLog();
  TraceLog(bool test_machine, TraceClock clock);
  TraceLog(const TraceLog&) = delete;
  TraceLog& operator=(const TraceLog&) = delete;

  // Stores the size limit (KB) and the date order of the overflow file name
  // (0: day first, 1: month first) and creates the record queue.
  void ConfigureTraceLog(uint32_t capacity, uint32_t size_limit_kb, uint32_t date_order,
                         RecordQueue::Notify notify = {});
  // Creates the folder with its missing parents and stores it.
  void SetFolder(std::string_view folder);
  void SetTruncateOnFirstWrite(bool truncate);
  // Names the day's file NAME_DDMonYYYY_000.txt and, when the first write
  // truncates, shifts the older generations of that name first.
  void StartDailyFile(std::string_view name);
  uint8_t GetOutputFlags() const;
  void SetOutputFlags(uint8_t flags);

  // Adds one line when the level is enabled or above 9. Answers 1 when the
  // queue refused the record (not created, or full), else 0; the file output
  // goes on either way.
  int Log(uint32_t level, std::string_view text);

  std::string current_file() const;
  uint8_t overflow_count() const;
  const RecordQueue& queue() const { return queue_; }

 private:
  void WriteLine(const std::string& line, const SystemTime& now);

  mutable std::mutex mutex_;
  TraceClock clock_;
  const char* tags_[10] = {};  // nullptr: the level is disabled
  uint8_t output_flags_ = 0;
  std::string folder_;         // with a trailing separator
  std::string current_file_;
  uint32_t size_limit_kb_ = 0;
  uint32_t date_order_ = 1;
  bool new_file_needed_ = true;
  uint8_t overflow_count_ = 0;
  uint32_t daily_index_ = 0;
  bool truncate_on_first_write_ = false;
  RecordQueue queue_;
};

// Whether HKLM Software\ORN\Helpwise "velTesting" marks a test machine (a
// string starting with "1").
bool IsTestMachine();

// The folder of the trace files: HKLM SOFTWARE\Tandrel\ORN\Helpwise
// "installPath" (else the support product's default folder) with "logs"
// appended, as a path of this system, with a trailing separator. That folder
// belongs to the account that installed the solution; any other account (the
// alert service's, a person's) traces into "<name>/logs/" in its own
// LocalAppData folder instead.
std::string TraceLogFolder(std::string_view name);

// The set-up of the solution's start: a queue of 250 records, files of at
// most 64 KB, the overflow name day first, the folder above, a fresh daily
// file of that name, file output on.
void SetUpTraceLog(TraceLog& log, std::string_view name);

// Shifts the generations of the daily files of that name in the folder:
// _002 is deleted, _001 becomes _002, _000 becomes _001.
void RotateDailyFiles(const std::string& folder, std::string_view name);

}  // namespace orn::solution
