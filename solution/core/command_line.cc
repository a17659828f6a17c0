/*
 * Turns the process's one command-line text into what the program acts on. LowerCommandLine trims
 * and lower-cases it. PrepareCommandLine strips the started program, the reported program path and
 * all quotes. ModeOf picks the mode from what is left, and PercentUsedText turns the leading free
 * percentage into the percentage used. SplitCommandLine and JoinCommandLine read and compose
 * argument lists by the same quoting rules.
 */
#include "solution/core/command_line.h"

#include <cctype>
#include <climits>

#include "platform/text.h"

namespace orn::solution {
namespace {

// Trimming also drops carriage returns and line feeds, while splitting separates on blanks and
// tabs only.
constexpr std::string_view kBlanks = " \t\r\n";

}  // namespace

std::string JoinCommandLine(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    if (!line.empty()) line += ' ';
    // An empty argument is written as two quotes, so splitting the line gives it back instead of
    // losing it.
    bool quote = argument.empty() || argument.find_first_of(" \t") != std::string::npos;
    line += quote ? "\"" + argument + "\"" : argument;
  }
  return line;
}

std::vector<std::string> SplitCommandLine(std::string_view text) {
  std::vector<std::string> arguments;
  size_t at = 0;
  while (true) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    if (at >= text.size()) return arguments;
    std::string argument;
    bool quoted = false;
    for (; at < text.size(); ++at) {
      char c = text[at];
      if (!quoted && (c == ' ' || c == '\t')) break;
      // Three backslashes then a quote give one backslash and a literal quote. Two backslashes
      // then a quote give one backslash and leave the quote to toggle grouping. A run of
      // backslashes before anything else is kept whole.
      if (c == '\\') {
        size_t run = 0;
        while (at + run < text.size() && text[at + run] == '\\') ++run;
        bool before_quote = at + run < text.size() && text[at + run] == '"';
        argument.append(before_quote ? run / 2 : run, '\\');
        // Stops on the run's last backslash, so the loop's increment lands on what follows it.
        at += run - 1;
        if (before_quote && run % 2 == 1) {
          argument += '"';
          ++at;
        }
        continue;
      }
      if (c == '"') {
        // Two quotes in a row inside a quoted part stand for one quote.
        if (quoted && at + 1 < text.size() && text[at + 1] == '"') {
          argument += '"';
          ++at;
        } else {
          quoted = !quoted;
        }
        continue;
      }
      argument += c;
    }
    arguments.push_back(std::move(argument));
  }
}

std::string LowerCommandLine(std::string_view command_line) {
  return platform::AsciiLower(platform::TrimBlanks(command_line, kBlanks));
}

std::string PrepareCommandLine(std::string_view lowered_command_line, std::string_view lowered_program_path) {
  std::string text(lowered_command_line);
  // The program as it was started leads the line, quoted when it holds a
  // blank: through a link ("/usr/bin/SOLN0921", a linked folder) it is not
  // the path the system reports, and would be read as the number.
  std::vector<std::string> arguments = SplitCommandLine(text);
  // The quoted spelling is tried first. The line "/a b/soln" 15 does not start with the bare /a
  // b/soln, and erasing the quoted form leaves " 15", which ends as "15".
  if (!arguments.empty() && !arguments.front().empty()) {
    const std::string& started_as = arguments.front();
    for (const std::string& spelling : {"\"" + started_as + "\"", started_as}) {
      if (text.starts_with(spelling)) {
        text.erase(0, spelling.size());
        break;
      }
    }
  }
  // Skipped when empty, because an empty path is found at every position and the loop would never
  // end.
  if (!lowered_program_path.empty()) {
    for (size_t at = text.find(lowered_program_path); at != std::string::npos;
         at = text.find(lowered_program_path, at)) {
      text.erase(at, lowered_program_path.size());
    }
  }
  std::erase(text, '"');
  return std::string(platform::TrimBlanks(text, kBlanks));
}

// The first match in this order wins, so "-restart -install" gives Install.
SolutionMode ModeOf(std::string_view prepared) {
  if (prepared.find("-install") != std::string_view::npos) return SolutionMode::Install;
  if (prepared.find("-uninstall") != std::string_view::npos) return SolutionMode::Uninstall;
  if (prepared.find("-restart") != std::string_view::npos) return SolutionMode::Restart;
  return SolutionMode::Alert;
}

int LeadingInteger(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  bool negative = false;
  // Example: "  -42x" gives -42, "+7" gives 7, and text without digits gives 0.
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  long long value = 0;
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
    value = value * 10 + (text[at] - '0');
    if (value > INT_MAX) value = INT_MAX;  // stays in range instead of overflowing
  }
  return static_cast<int>(negative ? -value : value);
}

std::string PercentUsedText(std::string_view prepared) {
  // Computed in long long, so a large negative reading cannot overflow. "15" gives "85", and text
  // without digits gives "100".
  long long used = 100LL - LeadingInteger(prepared);
  return std::to_string(used);
}

}  // namespace orn::solution
