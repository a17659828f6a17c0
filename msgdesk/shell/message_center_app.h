// Start-up of the Message Center: the command line, the single instance,
// and passing requests on to the instance that already runs. The first
// instance of a user's session runs the main window until it ends; every
// later start only forwards its request and ends.
#pragma once

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace orn::platform {
class InstanceListener;
}

namespace orn::shell {

// The switches of the command line. At most one is set.
struct Switches {
  bool view = false;    // open the viewer
  bool exit = false;    // end the running instance
  bool popnow = false;  // check for new messages now
  bool any() const { return view || exit || popnow; }
};

struct CommandLine {
  Switches switches;
  // The text when it is not empty and matches no switch (started normally).
  std::string unknown;
};

// The whole text after the program name: the arguments joined by single
// blanks.
std::string JoinArguments(std::span<const std::string_view> arguments);

// The whole text is one switch: "popnow", "view" or "exit", each also with a
// leading "\", "-" or "/", compared without regard to case. Anything else,
// including extra blanks or a second switch, selects none.
CommandLine ParseCommandLine(std::string_view text);

// The text that "--help" or "--version" (the whole command line) prints
// before the program ends without starting; nothing for any other line.
std::optional<std::string> InformationText(std::string_view command_line, std::string_view version);

// Name of the single-instance lock: the program's base name (without a
// ".exe") followed by "ORN1.0".
std::string InstanceName(std::string_view program_path);

// Requests that travel from a later start to the running instance.
inline constexpr std::string_view kViewRequest = "view";
inline constexpr std::string_view kPopNowRequest = "popnow";
inline constexpr std::string_view kExitRequest = "exit";

// The main window of the first instance. Run returns when the window's run
// ends (exit request, exit command, or the system asking the program to
// end), after the window's shutdown steps.
class MainWindowRunner {
 public:
  virtual ~MainWindowRunner() = default;
  // open_viewer: the view switch was given. requests: where the requests of
  // later starts arrive (its fd() may be -1 when none can arrive).
  virtual int Run(bool open_viewer, platform::InstanceListener& requests) = 0;
};

// Runs the start sequence and, in the first instance, the main window.
// program_path: the full path of the running program. Warnings (an unknown
// switch, a lock that cannot be used) go to `warnings`. Answers the
// process's exit status.
int RunMessageCenter(std::string_view command_line, std::string_view program_path,
                     MainWindowRunner& window, std::ostream& warnings);

}  // namespace orn::shell
