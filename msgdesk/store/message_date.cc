/*
 * Parses, compares and formats month/day/year message dates. Each slash-separated part is read as
 * a C-library-style leading number through ReadLeadingNumber. Valid dates become day counts from 1
 * January of year 1 through chrono, and SecondsOf turns these into seconds for the expiry test and
 * the received sort key. LocalMoment checks local fields and converts them through the platform
 * clock, and FormatMessageDate writes the month/day/year form back out.
 */
#include "msgdesk/store/message_date.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <charconv>
#include <chrono>
#include <cstdio>

#include "platform/clock.h"

namespace orn::store {
namespace {

constexpr int64_t kSecondsPerDay = 86400;

// Days from 1 January of year 1; a day past the month's end runs on.
int64_t DayNumber(const MessageDate& date) {
  using namespace std::chrono;
  // Starting at day 1 and adding day - 1 lets an overlong day run on: 2/31/2004 is 1 February plus
  // 30 days, which is 2 March 2004.
  const year_month_day first{year{date.year}, month{static_cast<unsigned>(date.month)}, day{1}};
  const sys_days start = sys_days{first} + days{date.day - 1};
  const sys_days epoch = sys_days{year{1} / January / 1};
  return (start - epoch).count();
}

int64_t SecondsOf(const MessageDate& date, int hour, int minute, int second) {
  // Day numbers are int64_t, so year 9999 fits; 1/1/1 at midnight is 0.
  return DayNumber(date) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
}

// The blanks, sign and digits at the start of a text, as the C library reads
// a number. The digits are read unsigned, so a second sign is no number and
// no magnitude is ever negated outside its range; more digits than 64 bits
// hold read as the largest magnitude.
struct LeadingNumber {
  bool negative = false;
  uint64_t magnitude = 0;
};

LeadingNumber ReadLeadingNumber(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  LeadingNumber number;
  // Only one sign is taken: "--5" leaves from_chars facing '-', which fails and leaves the
  // magnitude at 0.
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) number.negative = text[at++] == '-';
  auto [stop, error] = std::from_chars(text.data() + at, text.data() + text.size(), number.magnitude);
  (void)stop;
  // from_chars leaves the value untouched on overflow, so the largest magnitude is set explicitly,
  // making overlong digits saturate.
  if (error == std::errc::result_out_of_range) number.magnitude = UINT64_MAX;
  return number;
}

}  // namespace

int32_t LeadingDecimal(std::string_view text) {
  const LeadingNumber number = ReadLeadingNumber(text);
  // The negative limit is 2^31 so that INT32_MIN fits: "-2147483648" reads as itself, while
  // "2147483648" reads as 0.
  const uint64_t limit = number.negative ? uint64_t{1} << 31 : INT32_MAX;
  if (number.magnitude > limit) return 0;
  return number.negative ? static_cast<int32_t>(-static_cast<int64_t>(number.magnitude))
                         : static_cast<int32_t>(number.magnitude);
}

int64_t LeadingDecimalWithin(std::string_view text, int64_t limit) {
  const LeadingNumber number = ReadLeadingNumber(text);
  // With limit 100, "99999" gives 100 and "-99999" gives -100.
  const auto magnitude = static_cast<int64_t>(std::min<uint64_t>(number.magnitude, static_cast<uint64_t>(limit)));
  return number.negative ? -magnitude : magnitude;
}

std::optional<MessageDate> ParseMessageDate(std::string_view text) {
  size_t first = text.find('/');
  if (first == std::string_view::npos) return std::nullopt;
  size_t second = text.find('/', first + 1);
  // Without a second "/", the day is the rest and the year text is empty; it reads as 0 and fails
  // the range check, so "7/4" gives nothing.
  std::string_view day_text = text.substr(first + 1, second == std::string_view::npos
                                                         ? std::string_view::npos
                                                         : second - first - 1);
  std::string_view year_text =
      second == std::string_view::npos ? std::string_view() : text.substr(second + 1);
  MessageDate date{LeadingDecimal(text.substr(0, first)), LeadingDecimal(day_text),
                   LeadingDecimal(year_text)};
  if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31 || date.year < 1 ||
      date.year > 9999) {
    return std::nullopt;
  }
  return date;
}

std::optional<std::time_t> LocalMoment(const LocalFields& fields) {
  using namespace std::chrono;
  const year_month_day date{year{fields.year}, month{static_cast<unsigned>(fields.month)},
                            day{static_cast<unsigned>(fields.day)}};
  // date.ok() rejects a month above 12 and a day past its month's end, for example 2/29/2023.
  if (fields.year < 1970 || fields.year > 9999 || fields.month < 1 || fields.day < 1 ||
      !date.ok() || fields.hour < 0 || fields.hour > 23 || fields.minute < 0 ||
      fields.minute > 59 || fields.second < 0 || fields.second > 59) {
    return std::nullopt;
  }
  std::tm local{};
  local.tm_year = fields.year - 1900;
  local.tm_mon = fields.month - 1;
  local.tm_mday = fields.day;
  local.tm_hour = fields.hour;
  local.tm_min = fields.minute;
  local.tm_sec = fields.second;
  std::time_t moment = platform::FromLocalTime(local);
  // The platform conversion reports a failed conversion as -1.
  if (moment == -1) return std::nullopt;
  return moment;
}

std::string FormatMessageDate(const std::tm& local) {
  char text[40];
  std::snprintf(text, sizeof text, "%i/%i/%i", local.tm_mon + 1, local.tm_mday,
                local.tm_year + 1900);
  return text;
}

bool IsExpired(std::string_view date_expired, const std::tm& now) {
  size_t first = date_expired.find('/');
  // A leading "/" means an empty month; such text is rejected before parsing.
  if (first == std::string_view::npos || first == 0) return false;
  size_t second = date_expired.find('/', first + 1);
  if (second == std::string_view::npos) return false;
  std::optional<MessageDate> expiry = ParseMessageDate(date_expired);
  if (!expiry) return false;
  MessageDate today{now.tm_mon + 1, now.tm_mday, now.tm_year + 1900};
  if (today.year < 1 || today.year > 9999) return false;
  // Expiry is strict: for an expiry of 7/4/2004, now at 00:00:00 that day is not expired, but
  // 00:00:01 is.
  return SecondsOf(today, now.tm_hour, now.tm_min, now.tm_sec) > SecondsOf(*expiry, 0, 0, 0);
}

int64_t ReceivedSortKey(std::string_view date_received) {
  std::optional<MessageDate> date = ParseMessageDate(date_received);
  // Undated text gets 3661 seconds, so it sorts after a message dated 1/1/1 (key 0) but before any
  // date from 1/2/1 on (86400 and up).
  if (!date) return SecondsOf({1, 1, 1}, 1, 1, 1);
  return SecondsOf(*date, 0, 0, 0);
}

}  // namespace orn::store
