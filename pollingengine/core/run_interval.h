// The minimum interval between two server contacts, the record of the last
// completed run, and the moment before which a busy server asked not to be
// contacted again (its Retry-After), all kept per user under
// Software\ORN\Messaging.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "transfer/download_client.h"
#include "transfer/engine_result.h"

namespace orn::engine {

// MinInterval in minutes when the value is missing: 23 hours.
inline constexpr const char* kDefaultMinInterval = "1380";
// The moment a busy server named, in UTC ("2030-12-31T23:59:00Z").
inline constexpr const char* kRetryAfterValue = "RetryAfter";

// Decides from the LastRun and MinInterval texts whether a server contact is
// due at `now`: kEngineSuccess when due, kEngineNotDue otherwise (also when
// LastRun does not parse or is no date). An empty LastRun is always due, and
// so is one later than now (the clock was put back since).
[[nodiscard]] EngineResult EvaluateInterval(std::string_view last_run, std::string_view min_interval,
                              std::time_t now);

// Whether the stored RetryAfter moment still holds contacts back at `now`.
// A text that does not read holds nothing back, nor does a moment further
// ahead than the longest wait a server may ask for (the clock was put back).
bool RetryAfterPending(std::string_view stored, std::time_t now);

// Reads MinInterval and LastRun (creating the user key when missing) and
// evaluates them against the current time; a due contact is still not due
// while a busy server's RetryAfter lies ahead (logged).
[[nodiscard]] EngineResult CheckInterval(transfer::TransferLog& log);

// kEngineNotDue (logged) while a busy server's RetryAfter lies ahead, else
// kEngineSuccess: what every contact with the server checks first.
[[nodiscard]] EngineResult CheckRetryAfter(transfer::TransferLog& log);

// Stores now + seconds as RetryAfter and logs it; a wait of 0 stores nothing.
void RecordRetryAfter(long seconds, transfer::TransferLog& log);

// The RetryAfter text of a moment, and the moment of one.
std::string FormatUtcMoment(std::time_t moment);
std::optional<std::time_t> ParseUtcMoment(std::string_view text);

// The LastRun text of a local time: "MM/DD/YYYY hh:mm".
std::string FormatLastRun(const std::tm& local);

// Stores the current local time as LastRun.
void RecordLastRun(transfer::TransferLog& log);

}  // namespace orn::engine
