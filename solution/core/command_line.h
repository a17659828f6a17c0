// The solution's command line: how the program was started, read the way the
// system hands a program its whole command line as one text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orn::solution {

enum class SolutionMode { Install, Uninstall, Restart, Alert };

// The arguments as one command-line text, each quoted when it holds a blank
// or a tab, as the system composes a new process's command line.
std::string JoinCommandLine(const std::vector<std::string>& arguments);

// Splits a command-line text into arguments by the system's rules: blanks
// separate, double quotes group, 2n backslashes before a quote stand for n
// backslashes, an odd one makes the quote literal.
std::vector<std::string> SplitCommandLine(std::string_view command_line);

// The whole command line trimmed and lower-cased, as the program keeps it.
std::string LowerCommandLine(std::string_view command_line);

// The command line without the program as it was started (its leading
// first argument), without the (lower-cased) program path the system reports
// wherever it occurs, and without double quotes, trimmed.
std::string PrepareCommandLine(std::string_view lowered_command_line, std::string_view lowered_program_path);

// "-install", then "-uninstall", then "-restart", searched in that order
// anywhere in the text; none of them is the alert's own run.
SolutionMode ModeOf(std::string_view prepared_command_line);

// The leading integer of the text as atoi reads it (0 without digits).
int LeadingInteger(std::string_view text);

// 100 minus the leading integer, as decimal text: the percentage of the disk
// in use when the alert passes the free percentage.
std::string PercentUsedText(std::string_view prepared_command_line);

}  // namespace orn::solution
