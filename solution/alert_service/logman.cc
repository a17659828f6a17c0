// logman: starts and stops the alerts that the alert service runs.
//   logman start "HDD Alert 0921"
//   logman stop "HDD Alert 0921"
//   logman query
// The verb and name may also come as one parameter text, as the system's
// "open" verb passes them. The service picks a change up at once.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/text.h"
#include "solution/alert_service/alert_definitions.h"
#include "solution/core/command_line.h"

namespace {

constexpr const char* kUsage =
    "Usage: logman start NAME | stop NAME | query\n"
    "Starts or stops a disk-space alert of the alert service, or lists them.\n";

int Query() {
  std::vector<std::string> skipped;
  for (const orn::alerts::AlertDefinition& alert : orn::alerts::ReadAlertDefinitions(&skipped)) {
    std::printf("%-24s %-8s %s under %u%%, every %u s\n", alert.name.c_str(), alert.running ? "Running" : "Stopped",
                alert.drive.c_str(), alert.threshold_percent, alert.sample_seconds);
  }
  for (const std::string& name : skipped) std::printf("%-24s (not a disk-space alert)\n", name.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.size() == 1) arguments = orn::solution::SplitCommandLine(arguments.front());
  if (arguments.size() == 1 && orn::platform::EqualsIgnoringCase(arguments[0], "query")) return Query();
  if (arguments.size() != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string& verb = arguments[0];
  const bool start = orn::platform::EqualsIgnoringCase(verb, "start");
  if (!start && !orn::platform::EqualsIgnoringCase(verb, "stop")) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  switch (orn::alerts::SetAlertRunning(arguments[1], start)) {
    case orn::platform::RegStatus::Ok:
      std::printf("The alert \"%s\" was %s.\n", arguments[1].c_str(), start ? "started" : "stopped");
      return 0;
    case orn::platform::RegStatus::NotFound:
      std::fprintf(stderr, "logman: there is no alert \"%s\".\n", arguments[1].c_str());
      return 1;
    case orn::platform::RegStatus::AccessDenied:
      std::fprintf(stderr, "logman: access denied: only an administrator may start or stop alerts.\n");
      return 3;
    default:
      std::fprintf(stderr, "logman: the alert \"%s\" could not be changed: %s\n", arguments[1].c_str(),
                   orn::platform::LastRegistryError().c_str());
      return 1;
  }
}
