// The Message Center's activity log, log.dat in the message folder: one
// time-stamped line per event, CR LF ended, kept between about 4,500 and
// 5,000 lines. Free functions: each call opens, writes and closes the file.
// Callers test LoggingEnabled themselves before calling LogLine.
#pragma once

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

}  // namespace orn::shell
