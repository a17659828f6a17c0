// The Retry-After header of a busy server's answer (503, 429): how long the
// client is asked to wait before it tries again.
#pragma once

#include <ctime>
#include <optional>
#include <string_view>

namespace orn::transfer {

// The longest wait a server can ask for; a longer one is cut to it, so a
// wrong or hostile answer cannot stop the polling for good.
inline constexpr long kMaxRetryAfterSeconds = 7L * 24 * 3600;

// The seconds to wait that the header value asks for, as delta-seconds
// ("120") or an HTTP date ("Wed, 21 Oct 2037 07:28:00 GMT"), counted from
// now; a date already past is 0. Nothing when the value is neither.
std::optional<long> ParseRetryAfter(std::string_view value, std::time_t now);

// Whether an answer of this status carries a Retry-After the engine honours.
inline bool IsBusyStatus(long status) { return status == 503 || status == 429; }

}  // namespace orn::transfer
