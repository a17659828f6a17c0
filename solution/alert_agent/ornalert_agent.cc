// ornalert-agent: the disk-space alert's agent in a person's desktop session,
// started by the session's autostart entry. The alert service has no display
// of its own; when an alert cannot reach the Message Center it waits in the
// machine's alerts folder, and this agent shows it here: it starts the
// solution with the alert's number in this session, where the solution's own
// dialog appears as the person's. Each alert is shown once to each person.
//   ornalert-agent [--once]    --once: show what is pending now and end
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/folder_watch.h"
#include "platform/folders.h"
#include "platform/ignore_result.h"
#include "platform/process.h"
#include "platform/termination_signal.h"
#include "platform/wait_readable.h"
#include "solution/alert_agent/session_alerts.h"

namespace {

using orn::platform::JoinPath;

// While the folder cannot be watched (not made yet), it is looked at again
// this often.
constexpr std::chrono::seconds kRetryWatch{60};
constexpr std::chrono::milliseconds kDialogPoll{500};

// The solution's program, installed in a folder of its own beside the
// agent (in the build, beside it). Never a path read from the alert.
std::string SolutionProgram(const std::string& solution) {
  const std::string folder = orn::platform::GetFolder(orn::platform::Folder::Executable);
  const std::string own_folder = JoinPath(folder, solution + "/" + solution);
  return orn::platform::GetFileState(own_folder).exists ? own_folder : JoinPath(folder, solution);
}

// Starts the solution in this session and waits until the person has dealt
// with its dialog, or the session ends.
void ShowAlert(const orn::solution::PendingAlert& alert, const orn::platform::TerminationSignal& termination) {
  const std::string program = SolutionProgram(alert.solution);
  std::printf("ornalert-agent: showing the %s alert (%d%% free) with %s\n", alert.solution.c_str(),
              alert.free_percent, program.c_str());
  std::fflush(stdout);
  orn::platform::LaunchResult launch =
      orn::platform::StartProgram(program, {std::to_string(alert.free_percent)}, orn::platform::LaunchOptions{});
  if (!launch.ok()) {
    std::fprintf(stderr, "ornalert-agent: %s did not start (error %d)\n", program.c_str(), launch.system_code);
    return;
  }
  while (!launch.process.WaitForExit(kDialogPoll)) {
    if (termination.Raised()) return;
  }
}

int64_t NowSeconds() { return static_cast<int64_t>(orn::platform::Now()); }

}  // namespace

int main(int argc, char** argv) {
  const bool once = argc == 2 && std::string(argv[1]) == "--once";
  if (argc > 1 && !once) {
    std::fputs("Usage: ornalert-agent [--once]\n", stderr);
    return 2;
  }
  orn::platform::TerminationSignal termination;
  const std::string own = orn::platform::GetFolder(orn::platform::Folder::LocalAppData);
  orn::platform::IgnoreResult(orn::platform::CreateFolders(own),
                              "without it the shown alerts are not remembered, and show again");
  orn::solution::SessionAlerts alerts(orn::solution::PendingAlertFolder(), JoinPath(own, "alerts-shown.lst"),
                                      [&](const orn::solution::PendingAlert& alert) { ShowAlert(alert, termination); });
  orn::platform::FolderWatch watch(orn::solution::PendingAlertFolder());
  alerts.ShowNew(NowSeconds());
  while (!once && !termination.Raised()) {
    const int fds[] = {termination.fd(), watch.fd()};
    const auto wait = watch.watching() ? std::chrono::milliseconds(-1) : std::chrono::milliseconds(kRetryWatch);
    const int ready = orn::platform::WaitForReadable(fds, wait);
    if (ready == 0) break;
    if (ready == 1) watch.Drain();
    if (!watch.watching()) watch.Retry();
    alerts.ShowNew(NowSeconds());
  }
  return 0;
}
