/*
 * Tests the date helpers: expiry of month/day/year texts against a local time, the sort key of
 * received dates, formatting without leading zeros, the leading-number parser with and without a
 * limit, and LocalMoment's refusal of dates that do not exist.
 */
#include "msgdesk/store/message_date.h"

#include <gtest/gtest.h>

#include "platform/testing/local_time.h"

namespace orn::store {
namespace {

using orn::testing::LocalTime;

TEST(MessageDateTest, ExpiryOfEveryShape) {
  // 13:05:09 on the expiry day itself counts as expired: a message expires at the start of its
  // day.
  const std::tm now = LocalTime(2004, 7, 4, 13, 5, 9);
  struct Case {
    const char* date_expired;
    bool expired;
  } cases[] = {
      {"7/4/2004", true},    // expires on its own day
      {"7/3/2004", true},
      {"12/31/2003", true},
      {"7/5/2004", false},
      {"1/1/2005", false},
      {"7/4/2004 junk", true},  // numbers are their leading digits
      {" 7/ 4/2004", true},
      {"6/31/2004", true},  // 31 June runs on to 1 July
      {"7/4", false},       // second "/" missing
      {"/4/2004", false},   // first "/" first
      {"7-4-2004", false},
      {"", false},
      {"//", false},
      {"a/b/c", false},
      {"13/1/2004", false},
      {"0/1/2004", false},
      {"7/0/2004", false},
      {"7/4/0", false},
      {"7/4/-2004", false},
      {"99999999999999999999/1/1", false},
      {"1/1/99999999999", false},
      {"7/4/10000", false},
  };
  // Streaming the text names the failing case.
  for (const Case& test : cases) {
    EXPECT_EQ(IsExpired(test.date_expired, now), test.expired) << test.date_expired;
  }
  // At exactly midnight of the expiry day the message is not yet past it.
  EXPECT_FALSE(IsExpired("7/4/2004", LocalTime(2004, 7, 4)));
  // One second after midnight is already past the start of the expiry day; midnight itself is not.
  EXPECT_TRUE(IsExpired("7/4/2004", LocalTime(2004, 7, 4, 0, 0, 1)));
}

TEST(MessageDateTest, ReceivedDatesOrderNewestFirstAndUndatedLast) {
  const char* newest_first[] = {"1/1/2005", "12/31/2004", "2/1/2004", "1/31/2004",
                                "7/4/1999", "7-4-2004"};
  // Comparing neighbours with a strict test checks the whole order and rules out ties.
  for (size_t i = 0; i + 1 < std::size(newest_first); ++i) {
    EXPECT_GT(ReceivedSortKey(newest_first[i]), ReceivedSortKey(newest_first[i + 1]))
        << newest_first[i] << " vs " << newest_first[i + 1];
  }
  // All unreadable dates share one key, so stable sorting keeps their scan order.
  EXPECT_EQ(ReceivedSortKey("no date"), ReceivedSortKey("13/40/0"));
}

TEST(MessageDateTest, FormatsWithoutLeadingZeros) {
  // Month and day carry no leading zeros, the same form that IsExpired reads.
  EXPECT_EQ(FormatMessageDate(LocalTime(2004, 7, 4)), "7/4/2004");
  EXPECT_EQ(FormatMessageDate(LocalTime(2010, 12, 31)), "12/31/2010");
}

TEST(MessageDateTest, LeadingDecimal) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {{"3", 3}, {" 12abc", 12}, {"-2", -2}, {"+5", 5}, {"", 0},
               {"x3", 0}, {"99999999999", 0}, {"2147483647", 2147483647},
               {"2147483648", 0}, {"-2147483648", INT32_MIN}, {"-2147483649", 0},
               // A second sign is no number (no negation of the smallest 64-bit value).
               {"--9223372036854775808", 0}, {"--5", 0}, {"-+5", 0}, {"+-5", 0},
               {"-9223372036854775808", 0}, {"18446744073709551616", 0}};
  // A value outside int32 gives 0 rather than a clamped number: "2147483648" gives 0, while
  // INT32_MIN itself is kept.
  for (const Case& test : cases) EXPECT_EQ(LeadingDecimal(test.text), test.value) << test.text;

  // Held within a limit instead: a large number stays large.
  const struct {
    const char* text;
    int64_t value;
  } within[] = {{" 45", 45}, {"-7", -7}, {"4000000000", 4000000000}, {"99999999999999", 1000000000000},
                {"-99999999999999", -1000000000000}, {"99999999999999999999999", 1000000000000}, {"--5", 0}};
  // Here the value is clamped instead: "99999999999999" gives the limit, a negative one gives
  // minus the limit, and a doubled sign still gives 0.
  for (const auto& test : within) EXPECT_EQ(LeadingDecimalWithin(test.text, 1000000000000), test.value) << test.text;
}

TEST(MessageDateTest, LocalMomentOnlyOfRealDates) {
  const LocalFields leap_day{2, 29, 2024, 23, 59, 59};
  std::tm expected = LocalTime(2024, 2, 29, 23, 59, 59);
  // tm_isdst -1 lets mktime choose daylight time, so the expected moment matches the one
  // LocalMoment should produce.
  expected.tm_isdst = -1;
  EXPECT_EQ(LocalMoment(leap_day), std::mktime(&expected));
  // Rejected: 29 February of a non-leap year, 30 February, months 13 and 0, day 0, year 1969, hour
  // 24, minute 60 and a negative second.
  const LocalFields impossible[] = {
      {2, 29, 2023, 0, 0, 0}, {2, 30, 2024, 0, 0, 0}, {13, 1, 2024, 0, 0, 0}, {0, 1, 2024, 0, 0, 0},
      {1, 0, 2024, 0, 0, 0},  {1, 1, 1969, 0, 0, 0},  {1, 1, 2024, 24, 0, 0}, {1, 1, 2024, 0, 60, 0},
      {1, 1, 2024, 0, 0, -1},
  };
  for (const LocalFields& fields : impossible) {
    EXPECT_FALSE(LocalMoment(fields).has_value())
        << fields.month << "/" << fields.day << "/" << fields.year << " " << fields.hour << ":"
        << fields.minute << ":" << fields.second;
  }
}

}  // namespace
}  // namespace orn::store
