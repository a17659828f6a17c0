// The minimum interval between two server contacts, and the record of the
// last completed run, both kept per user under Software\ORN\Messaging.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "transfer/download_client.h"
#include "transfer/engine_result.h"

namespace orn::engine {

// MinInterval in minutes when the value is missing: 23 hours.
inline constexpr const char* kDefaultMinInterval = "1380";

// Decides from the LastRun and MinInterval texts whether a server contact is
// due at `now`: kEngineSuccess when due, kEngineNotDue otherwise (also when
// LastRun does not parse or is no date). An empty LastRun is always due, and
// so is one later than now (the clock was put back since).
EngineResult EvaluateInterval(std::string_view last_run, std::string_view min_interval,
                              std::time_t now);

// Reads MinInterval and LastRun (creating the user key when missing) and
// evaluates them against the current time.
EngineResult CheckInterval(transfer::TransferLog& log);

// The LastRun text of a local time: "MM/DD/YYYY hh:mm".
std::string FormatLastRun(const std::tm& local);

// Stores the current local time as LastRun.
void RecordLastRun(transfer::TransferLog& log);

}  // namespace orn::engine
