/*
 * Tests the rules that decide whether a polling cycle is due. The pure functions are checked
 * first, with fixed moments in local time: EvaluateInterval on the last-run text and the minimum
 * interval, FormatLastRun, and the UTC retry-after moments. The registry-backed CheckInterval,
 * RecordLastRun and RecordRetryAfter then run against the user key that the RunControlTest fixture
 * creates. Each of those tests starts without the key: one test expects the first check to create
 * it, and another expects recording to fail while it is absent.
 */
#include "pollingengine/core/run_interval.h"

#include <gtest/gtest.h>

#include <regex>

#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/testing/local_time.h"
#include "platform/testing/recording_log.h"
#include "platform/testing/registry_values.h"
#include "platform/testing/sandbox.h"
#include "pollingengine/core/engine_settings.h"
#include "transfer/retry_after.h"

namespace orn::engine {
namespace {

using platform::Hive;
using platform::RegistryKey;

// Builds the moment from local calendar fields, the same way the last-run text is read, so the
// cases do not depend on the machine's time zone.
std::time_t LocalMoment(int year, int month, int day, int hour, int minute, int second = 0) {
  return platform::FromLocalTime(orn::testing::LocalTime(year, month, day, hour, minute, second));
}

struct IntervalCase {
  const char* name;
  const char* last_run;
  const char* min_interval;
  std::time_t now;
  EngineResult expected;
};

// All cases measure from noon on 12/31/2004. With the default interval of 1380 minutes, a run at
// 21:00 the day before is 900 minutes back and not due, while a run a full day back is 1440
// minutes and due. A run exactly 60 minutes back against "60" is still not due; one second more
// makes it due, so elapsed time must exceed the interval strictly.
TEST(EvaluateInterval, FollowsTheParsingAndTimingRules) {
  const std::time_t noon = LocalMoment(2004, 12, 31, 12, 0);
  const IntervalCase cases[] = {
      {"no last run is due", "", "1380", noon, kEngineSuccess},
      {"default interval, fifteen hours ago", "12/30/2004 21:00", "1380", noon, kEngineNotDue},
      {"default interval, a day ago", "12/30/2004 12:00", "1380", noon, kEngineSuccess},
      {"interval 0, a minute ago", "12/31/2004 11:59", "0", noon, kEngineSuccess},
      {"exactly the interval ago is not due", "12/31/2004 11:00", "60", noon, kEngineNotDue},
      {"a second past the interval is due", "12/31/2004 11:00", "60", noon + 1, kEngineSuccess},
      {"interval text read up to its first non-digit", "12/31/2004 11:00", "60min", noon + 1,
       kEngineSuccess},
      {"interval without digits counts as 0", "12/31/2004 11:59", "soon", noon, kEngineSuccess},
      {"not a date at all", "yesterday", "0", noon, kEngineNotDue},
      {"missing colon", "12/31/2004 11", "0", noon, kEngineNotDue},
      {"missing space", "12/31/2004-11:00", "0", noon, kEngineNotDue},
      {"single-digit fields parse", "1/2/2004 3:04", "0", noon, kEngineSuccess},
      {"fields without digits are no date", "xx/yy/zzzz aa:bb", "0", noon, kEngineNotDue},
      {"bare separators are no date", "//  :", "0", noon, kEngineNotDue},
      {"a year before the clock's epoch is no date", "0/0/0 0:0", "0", noon, kEngineNotDue},
      {"last run later than now (clock put back) is due", "01/01/2005 00:00", "1380", noon,
       kEngineSuccess},
      {"month rolls over like the calendar", "13/01/2004 00:00", "1380", noon + 86400, kEngineNotDue},
      {"huge interval does not overflow", "12/31/2004 11:00", "99999999999999", noon,
       kEngineNotDue},
  };
  // The case name is streamed into the failure message, so a failing row can be told apart from
  // the others in the table.
  for (const IntervalCase& c : cases) {
    EXPECT_EQ(EvaluateInterval(c.last_run, c.min_interval, c.now), c.expected) << c.name;
  }
}

TEST(FormatLastRun, PadsEveryField) {
  EXPECT_EQ(FormatLastRun(orn::testing::LocalTime(2005, 1, 2, 3, 4)), "01/02/2005 03:04");
}

// A stored moment holds the cycle back only while it lies after now and no more than
// kMaxRetryAfterSeconds ahead. A moment further ahead than that means the clock was put back, so
// it is ignored rather than waited on.
TEST(RetryAfterPending, HoldsBackOnlyUntilAPlausibleMoment) {
  const std::time_t now = 2000000000;
  struct Case {
    const char* name;
    std::string stored;
    bool pending;
  } cases[] = {
      {"a moment ahead", FormatUtcMoment(now + 60), true},
      {"the moment itself has passed", FormatUtcMoment(now), false},
      {"a moment behind", FormatUtcMoment(now - 1), false},
      {"the longest wait ahead", FormatUtcMoment(now + transfer::kMaxRetryAfterSeconds), true},
      {"further ahead: the clock was put back", FormatUtcMoment(now + transfer::kMaxRetryAfterSeconds + 1), false},
      {"not a moment", "soon", false},
      {"no zone", "2033-05-18T03:34:00", false},
      {"no such day", "2033-02-30T03:34:00Z", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(RetryAfterPending(c.stored, now), c.pending) << c.name;
  EXPECT_EQ(FormatUtcMoment(now), "2033-05-18T03:33:20Z");
  EXPECT_EQ(ParseUtcMoment("2033-05-18T03:33:20Z"), std::optional<std::time_t>(now));
}

class RunControlTest : public ::testing::Test {
 protected:
  RegistryKey UserKey() {
    return orn::testing::CreatedKey(Hive::CurrentUser, kUserMessagingKey);
  }
  std::string RecentLastRun(int minutes_ago) {
    // FormatLastRun keeps whole minutes only, so the stored run can read up to 59 seconds later
    // than it was. Callers therefore leave a margin: 23*60+2 minutes is still past the 1380-minute
    // default after truncation.
    std::time_t then = platform::FromLocalTime(platform::LocalNow()) - minutes_ago * 60;
    std::tm local{};
    localtime_r(&then, &local);
    return FormatLastRun(local);
  }

  orn::testing::Sandbox sandbox_;
  orn::testing::RecordingLog<transfer::TransferLog> log_;
};

TEST_F(RunControlTest, FirstCheckCreatesTheKeyAndIsDue) {
  EXPECT_EQ(CheckInterval(log_), kEngineSuccess);
  RegistryKey key;
  EXPECT_EQ(RegistryKey::Open(Hive::CurrentUser, kUserMessagingKey, platform::RegAccess::Read, &key),
            platform::RegStatus::Ok);
}

TEST_F(RunControlTest, MissingIntervalMeansTwentyThreeHours) {
  UserKey().SetString("LastRun", RecentLastRun(15 * 60));
  EXPECT_EQ(CheckInterval(log_), kEngineNotDue);
  UserKey().SetString("LastRun", RecentLastRun(23 * 60 + 2));
  EXPECT_EQ(CheckInterval(log_), kEngineSuccess);
}

TEST_F(RunControlTest, UnreadableValuesAreNotDue) {
  // The value is rejected as unreadable, not parsed as a huge number, so the check falls back to
  // not due.
  UserKey().SetString("MinInterval", std::string(300, '1'));  // beyond the 256-byte buffer
  EXPECT_EQ(CheckInterval(log_), kEngineNotDue);
  UserKey().SetString("MinInterval", "0");
  // LastRun stored as a DWORD instead of a string is also not due.
  UserKey().SetDword("LastRun", 7);
  EXPECT_EQ(CheckInterval(log_), kEngineNotDue);
}

TEST_F(RunControlTest, RecordedRunIsStoredWithoutTerminatorAndBlocksTheNextCheck) {
  UserKey();
  RecordLastRun(log_);
  platform::RegValue value;
  ASSERT_EQ(UserKey().GetValue("LastRun", &value), platform::RegStatus::Ok);
  // The stored bytes are compared as they are, so the whole-string regex would fail on a trailing
  // terminator.
  std::string text(value.data.begin(), value.data.end());
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d\d/\d\d/\d{4} \d\d:\d\d)"))) << text;
  EXPECT_EQ(CheckInterval(log_), kEngineNotDue);
  // Neither recording nor a not-due check writes anything to the log.
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(RunControlTest, ARecordedRetryAfterMakesADueCheckWait) {
  UserKey().SetString("MinInterval", "0");
  EXPECT_EQ(CheckInterval(log_), kEngineSuccess);
  // A wait of 0 stores nothing, so the following check stays due.
  RecordRetryAfter(0, log_);
  EXPECT_EQ(CheckInterval(log_), kEngineSuccess) << "no wait, nothing stored";
  RecordRetryAfter(90, log_);
  EXPECT_EQ(CheckInterval(log_), kEngineNotDue);
  EXPECT_EQ(CheckRetryAfter(log_), kEngineNotDue);
  EXPECT_TRUE(log_.Contains("The server asked for no further attempt before "));
  const std::time_t later = platform::Now() + 91;
  // The clock is moved 91 seconds ahead, just past the 90-second wait, and restored to the real
  // source afterwards.
  platform::SetTimeSource([later] { return later; });
  EXPECT_EQ(CheckInterval(log_), kEngineSuccess);
  platform::SetTimeSource({});
}

TEST_F(RunControlTest, RecordingWithoutTheKeyLogs) {
  RecordLastRun(log_);
  EXPECT_TRUE(log_.Contains("Failed to open registry key. Could not set the last run flag."));
}

}  // namespace
}  // namespace orn::engine
