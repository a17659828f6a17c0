// Starting programs: directly with arguments, through the command
// interpreter, or through the desktop's "open" verb.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/event.h"

namespace orn::platform {

struct LaunchOptions {
  bool hidden = true;             // no terminal or window of its own
  std::string working_folder;     // empty: the caller's current folder
  // A descriptor handed to the program as descriptor 3 (kChannelDescriptor),
  // for example its end of a MessageChannel; -1: none.
  int channel_descriptor = -1;
};

// Where a started program finds LaunchOptions::channel_descriptor.
inline constexpr int kChannelDescriptor = 3;

class Process {
 public:
  Process() = default;
  explicit Process(int id);
  Process(Process&&) noexcept;
  Process& operator=(Process&&) noexcept;
  ~Process();  // does not wait for or stop the process

  bool IsValid() const { return id_ > 0; }
  int id() const { return id_; }
  // Waits until the process ends or the timeout passes. True when it ended.
  bool WaitForExit(std::chrono::milliseconds timeout);
  // Waits until the process ends or stop is set, whichever comes first; no
  // time limit. True when the process ended.
  bool WaitForExitOrEvent(const ManualResetEvent& stop);
  // The exit status once ended; nullopt while running or unknown.
  std::optional<int> exit_code() const { return exit_code_; }

 private:
  int id_ = -1;
  std::optional<int> exit_code_;
};

struct [[nodiscard]] LaunchResult {
  Process process;
  int system_code = 0;  // the OS's error number when the start failed
  bool ok() const { return process.IsValid(); }
};

// Starts the program with exactly these arguments; no shell is involved.
LaunchResult StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const LaunchOptions& options = {});

// Runs the command line through the command interpreter (what the system's
// "ComSpec /c" does). Empty command interpreter: answers a failed start.
LaunchResult StartCommandLine(const std::string& command_line, const LaunchOptions& options = {});

// Where a program named without a folder is found: beside the running
// program first, then along PATH, in its own spelling and in this OS's
// ("Velcu.exe" also as "velcu"). A name with a folder is taken as it is, or
// in this OS's spelling in that folder ("/x/upgrade.exe" as "/x/upgrade").
// Empty when there is no such executable file.
std::string FindProgram(const std::string& name);

// The desktop's "open" verb: a web address or document goes to the desktop's
// opener; an executable program is started directly with the one parameter
// (when not empty). Answers false when nothing could be started.
[[nodiscard]] bool ShellOpen(const std::string& target, const std::string& parameter = {});

}  // namespace orn::platform
