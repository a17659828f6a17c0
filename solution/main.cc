// SOLN0921, the disk-space alert solution:
//   SOLN0921 -install | -uninstall | -restart | FREE_PERCENT
// Ends with the run's result code mapped to its exit status (docs/solution.md);
// the full code goes to standard error and is the trace log's last line.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/desktop/display_probe.h"
#include "platform/service_account.h"
#include "solution/core/result_codes.h"
#include "solution/core/solution_app.h"
#include "solution/core/trace_log.h"
#include "solution/widgets/qt_solution_ui.h"

namespace {

// Started by root on an installed machine, the service account could not be
// used: the run did nothing. Outside the result codes' statuses.
constexpr int kExitRefused = 126;

// Whether widgets can be shown: a platform without a display chosen
// explicitly (off screen), or a display that answers. A display that is
// named but gone counts as none: the toolkit would end the process before
// the run could trace or deliver anything.
bool DesktopAvailable() {
  const char* chosen = std::getenv("QT_QPA_PLATFORM");
  const std::string_view platform = chosen ? chosen : "";
  const bool needs_display = platform.empty() || platform.starts_with("xcb") || platform.starts_with("wayland");
  return !needs_display || orn::platform::DisplayAnswers();
}

}  // namespace

int main(int argc, char** argv) {
  orn::solution::SolutionEnvironment environment = orn::solution::CurrentEnvironment(argc, argv);
  // The alert's run writes where the service account keeps its files and
  // delivers into its message folder: root never does it. The modes that
  // change the machine's alert stay an administrator's.
  if (orn::solution::ModeOfRun(environment) == orn::solution::SolutionMode::Alert) {
    orn::platform::AccountChangeResult account = orn::platform::ContinueAsServiceAccount();
    if (account.change == orn::platform::AccountChange::Refused) {
      std::fprintf(stderr, "SOLN0921: %s\n", account.reason.c_str());
      return kExitRefused;
    }
  }
  // The trace log exists before the application starts.
  orn::solution::TraceLog trace;
  std::unique_ptr<QApplication> application;
  if (DesktopAvailable()) {
    application = std::make_unique<QApplication>(argc, argv);
    application->setQuitOnLastWindowClosed(false);
  }
  orn::solution::QtSolutionUi ui(application != nullptr);
  int32_t result = 0;
  {
    orn::solution::SolutionApp app(trace, ui, std::move(environment));
    result = app.Run();
  }
  const std::string line = "Result code: " + std::to_string(result);
  trace.Log(orn::solution::kTraceGeneral, line);
  std::fprintf(stderr, "SOLN0921: %s\n", line.c_str());
  return orn::solution::ExitStatusForResult(result);
}
