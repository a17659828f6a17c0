/*
 * Turns a Retry-After header value into seconds to wait, capped at kMaxRetryAfterSeconds. An
 * all-digit value is read as delta-seconds; anything else must match the fixed date layout, which
 * is converted as UTC and counted from now.
 */
#include "transfer/retry_after.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <string>

#include "platform/clock.h"
#include "platform/text.h"

namespace orn::transfer {
namespace {

constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

bool Number(std::string_view text, size_t digits, int* value) {
  if (text.size() != digits || !AllDigits(text)) return false;
  // Digits and count were checked above, and four digits always fit an int, so the from_chars
  // result needs no check.
  std::from_chars(text.data(), text.data() + text.size(), *value);
  return true;
}

// "Sun, 06 Nov 1994 08:49:37 GMT", the one date form servers send.
std::optional<std::time_t> ParseHttpDate(std::string_view text) {
  // Fixed positions: comma at 3, day at 5, month at 8, year at 12, time from 17 to 24 and " GMT"
  // from 25; the weekday name itself is not checked.
  if (text.size() != 29 || text[3] != ',' || text.substr(25) != " GMT") return std::nullopt;
  std::tm utc{};
  auto month = std::find(kMonths.begin(), kMonths.end(), text.substr(8, 3));
  if (month == kMonths.end() || text[4] != ' ' || text[7] != ' ' || text[11] != ' ' || text[16] != ' ' ||
      text[19] != ':' || text[22] != ':') {
    return std::nullopt;
  }
  int year = 0;
  if (!Number(text.substr(5, 2), 2, &utc.tm_mday) || !Number(text.substr(12, 4), 4, &year) ||
      !Number(text.substr(17, 2), 2, &utc.tm_hour) || !Number(text.substr(20, 2), 2, &utc.tm_min) ||
      !Number(text.substr(23, 2), 2, &utc.tm_sec)) {
    return std::nullopt;
  }
  utc.tm_mon = static_cast<int>(month - kMonths.begin());
  utc.tm_year = year - 1900;
  std::time_t moment = platform::FromUtcTime(utc);
  // A result of -1 is treated as a failed conversion.
  if (moment == static_cast<std::time_t>(-1)) return std::nullopt;
  return moment;
}

}  // namespace

std::optional<long> ParseRetryAfter(std::string_view value, std::time_t now) {
  value = platform::TrimBlanks(value, " \t");
  if (AllDigits(value)) {
    // More digits than any wait worth keeping: the longest one.
    if (value.size() > 9) return kMaxRetryAfterSeconds;
    long seconds = 0;
    std::from_chars(value.data(), value.data() + value.size(), seconds);
    return std::min(seconds, kMaxRetryAfterSeconds);
  }
  // Empty text, a sign or other text fails both forms and gives nothing.
  std::optional<std::time_t> moment = ParseHttpDate(value);
  if (!moment) return std::nullopt;
  if (*moment <= now) return 0;
  return static_cast<long>(std::min<std::time_t>(*moment - now, kMaxRetryAfterSeconds));
}

}  // namespace orn::transfer
