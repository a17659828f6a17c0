// Message dates: three decimal numbers separated by "/", month first, then
// day, then year ("7/4/2004"), local calendar dates.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace orn::store {

struct MessageDate {
  int month = 0;
  int day = 0;
  int year = 0;
};

// The decimal number at the start of the text (blanks and a sign allowed
// before the digits, as the C library reads it); 0 when there is none or it
// does not fit 32 bits.
int32_t LeadingDecimal(std::string_view text);
// The same number held within -limit and limit (never 0 for being large).
int64_t LeadingDecimalWithin(std::string_view text, int64_t limit);

// Month up to the first "/", day between the first and second "/", year the
// rest, each read as its leading decimal digits. Nothing when the text has no
// "/" or the numbers make no calendar date (month 1-12, day 1-31, year
// 1-9999; a day past the month's end runs on into the next month).
std::optional<MessageDate> ParseMessageDate(std::string_view text);

// A local date and time given by its fields (month 1-12, day within its
// month, year 1970-9999, hour 0-23, minute and second 0-59), as seconds since
// the epoch. Nothing when the fields name no real moment.
struct LocalFields {
  int month = 0;
  int day = 0;
  int year = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};
std::optional<std::time_t> LocalMoment(const LocalFields& fields);

// "%i/%i/%i" of the local date: month, day, year without leading zeros.
std::string FormatMessageDate(const std::tm& local);

// True when date_expired names a day whose 00:00:00 lies before now. A text
// whose first or second "/" is missing or stands first is ignored (false), as
// is one that makes no calendar date.
bool IsExpired(std::string_view date_expired, const std::tm& now);

// Ordering key of a date_received, larger for newer: seconds from 1 January of
// year 1 to the date's midnight. A text without a date counts as 1 January of
// year 1, 01:01:01, older than every dated message.
int64_t ReceivedSortKey(std::string_view date_received);

}  // namespace orn::store
