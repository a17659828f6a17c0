// The Message Center's activity log, log.dat in the message folder: one
// time-stamped line per event, CR LF ended, kept between about 4,500 and
// 5,000 lines. Free functions: each call opens, writes and closes the file.
// Callers test LoggingEnabled themselves before calling LogLine.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orn::shell {

// The path of log.dat; creates the folders leading to it.
std::string ActivityLogPath();

// Trims the log when it is full, then appends "<stamp> - <text>\r\n".
void LogLine(std::string_view text);
// Appends the start banner (preceded by an empty line).
void LogStarted();
// Appends the exit banner.
void LogExited();

// Whether messages.ini (the file at messages_ini) switches the log on: its
// key "log" of section [ORN] reads "yes", in any case. Read once when the
// main window initialises; a missing file or key means off.
bool ReadLoggingEnabled(const std::string& messages_ini);

// Limits of the log: when more than kTrimAboveLines lines are counted, the
// kLinesTrimmed oldest lines are removed before the next event line.
inline constexpr size_t kTrimAboveLines = 5000;
inline constexpr size_t kLinesTrimmed = 500;

}  // namespace orn::shell
