// SOLN0921, the disk-space alert solution:
//   SOLN0921 -install | -uninstall | -restart | FREE_PERCENT
// Ends with the run's result code mapped to its exit status (docs/solution.md);
// the full code goes to standard error and is the trace log's last line.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "solution/core/result_codes.h"
#include "solution/core/solution_app.h"
#include "solution/core/trace_log.h"
#include "solution/dialogs/qt_solution_ui.h"

namespace {

// Whether widgets can be shown: a display, or a platform chosen explicitly.
bool DesktopAvailable() {
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(variable);
    if (value && *value) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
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
    orn::solution::SolutionApp app(trace, ui, orn::solution::CurrentEnvironment(argc, argv));
    result = app.Run();
  }
  const std::string line = "Result code: " + std::to_string(result);
  trace.Log(orn::solution::kTraceGeneral, line);
  std::fprintf(stderr, "SOLN0921: %s\n", line.c_str());
  return orn::solution::ExitStatusForResult(result);
}
