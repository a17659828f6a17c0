// Disk-space alerts as the alert service keeps them in the machine hive,
// one key per alert under SYSTEM\CurrentControlSet\Services\SysmonLog\Log
// Queries\<name>:
//   "Counter"          \LogicalDisk(C:)\% Free Space (the watched drive)
//   "Threshold"        free space in percent below which the alert fires
//   "Sample Interval"  seconds between two samples
//   "Repeat Interval"  seconds before the action runs again while the free
//                      space stays low (0: at every sample)
//   "Action"           the program started with the free percentage as its
//                      argument; %ProgramFiles% and %SystemRoot% are expanded
//   "Current State"    1 while the alert runs (logman start/stop)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace orn::alerts {

inline constexpr const char* kLogQueriesKey = "SYSTEM\\CurrentControlSet\\Services\\SysmonLog\\Log Queries";

struct AlertDefinition {
  std::string name;
  std::string drive;  // "C:"
  uint32_t threshold_percent = 0;
  uint32_t sample_seconds = 60;
  uint32_t repeat_seconds = 86400;
  std::string action;  // as written
  bool running = false;
};

// Every alert that reads as one; an alert whose counter is not a drive's
// free space is skipped and named in *skipped.
std::vector<AlertDefinition> ReadAlertDefinitions(std::vector<std::string>* skipped = nullptr);

// Starts or stops an alert (logman's job). NotFound when there is no alert of
// that name; AccessDenied when this user may not change the machine hive.
platform::RegStatus SetAlertRunning(std::string_view name, bool running);

// The drive of a counter "\LogicalDisk(C:)\% Free Space"; nothing for any
// other counter.
std::optional<std::string> DriveOfCounter(std::string_view counter);

// The action's program as this system names it.
std::string ActionProgramPath(std::string_view action);

// Free space in whole percent of the drive's size (rounded down).
uint32_t FreePercent(uint64_t available_bytes, uint64_t total_bytes);

// Whether a sample fires the action: the free space is under the threshold
// and the action has not run yet in this low spell, or ran at least the
// repeat interval ago.
struct AlertState {
  bool low = false;                     // the last sample was under the threshold
  std::optional<int64_t> last_action;   // seconds, when the action last ran in this spell
};
bool SampleFires(const AlertDefinition& alert, uint32_t free_percent, int64_t now_seconds, AlertState* state);

}  // namespace orn::alerts
