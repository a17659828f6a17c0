/*
 * Tests the platform clock: the round trip between calendar time and local broken-down time, the
 * milliseconds counter, and the idle-time and calendar-time sources that tests can install.
 * Installed sources are process-wide, so each test that installs one puts the default back with an
 * empty function before it ends.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "platform/testing/local_time.h"
#include "platform/tests/scoped_environment.h"

namespace orn::platform {
namespace {

TEST(ClockTest, LocalTimeRoundTrips) {
  std::time_t before = std::time(nullptr);
  std::time_t converted = FromLocalTime(LocalNow());
  std::time_t after = std::time(nullptr);
  EXPECT_GE(converted, before);
  EXPECT_LE(converted, after);
}

TEST(ClockTest, DaylightSavingIsDecidedByTheZoneRules) {
  auto environment = std::make_unique<orn::testing::ScopedEnvironment>();
  environment->Set("TZ", "Europe/Berlin");
  // tzset makes the C library reread TZ; without it the earlier zone would still apply.
  tzset();
  std::tm summer = orn::testing::LocalTime(2026, 7, 1, 12);  // July: UTC+2
  summer.tm_isdst = 0;  // a wrong hint from the caller is ignored
  EXPECT_EQ(FromLocalTime(summer), 1782900000);  // 2026-07-01 10:00:00 UTC
  std::tm winter = summer;
  winter.tm_mon = 0;  // January: UTC+1
  EXPECT_EQ(FromLocalTime(winter), 1767265200);  // 2026-01-01 11:00:00 UTC
  // TZ is restored before tzset runs again, so later tests go back to the original zone.
  environment.reset();
  tzset();
}

TEST(ClockTest, MillisecondsSinceStartAdvance) {
  uint64_t first = MillisecondsSinceStart();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  uint64_t second = MillisecondsSinceStart();
  EXPECT_GT(first, 0u);
  EXPECT_GE(second - first, 20u);
  // The upper bound only catches a counter that jumps by seconds.
  EXPECT_LT(second - first, 5000u);
}

TEST(ClockTest, IdleTimeComesFromTheInstalledSource) {
  EXPECT_EQ(UserIdleSeconds(), 0u);
  SetUserIdleSource([] { return 181u; });
  EXPECT_EQ(UserIdleSeconds(), 181u);
  SetUserIdleSource({});
  EXPECT_EQ(UserIdleSeconds(), 0u);
}

TEST(ClockTest, CalendarTimeComesFromTheInstalledSource) {
  SetTimeSource([] { return std::time_t{1782900000}; });
  EXPECT_EQ(Now(), 1782900000);
  std::tm expected = ToLocalTime(1782900000);
  std::tm local = LocalNow();
  EXPECT_EQ(FromLocalTime(local), 1782900000);
  EXPECT_EQ(local.tm_hour, expected.tm_hour);
  SetTimeSource({});
  // With the source removed, Now is the real clock again: later than ten years before the fixed
  // value and not equal to it.
  EXPECT_GT(Now(), 1782900000 - 10 * 365 * 86400);
  EXPECT_NE(Now(), 1782900000);
}

}  // namespace
}  // namespace orn::platform
