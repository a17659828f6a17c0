/*
 * Tests NotificationSchedule against a messages.ini in the message folder and a fake clock fixed
 * at one local moment. The popped stamp, zero-padded, decides whether enough minutes have passed
 * for a balloon, DisplayNow forces one balloon, idle time over 180 seconds counts as idle, and the
 * unpadded server-checked stamp decides when to start a non-interactive server check. The schedule
 * writes its notes through the log callback, which the fixture collects in log_ so tests compare
 * them line by line.
 */
#include "msgdesk/shell/notification_schedule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgdesk/store/message_preferences.h"
#include "msgdesk/sync/server_check.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/profile_file.h"
#include "platform/registry.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/local_time.h"
#include "platform/testing/registry_values.h"
#include "platform/testing/sandbox.h"

namespace orn::shell {
namespace {

constexpr std::time_t kMinute = 60;
constexpr std::time_t kDay = 86400;

// Records the interactive flag of each StartSync call; a scheduled check shows up as one false
// entry.
class CountingServerCheck final : public sync::ServerCheck {
 public:
  void StartSync(bool interactive) override { starts.push_back(interactive); }
  std::vector<bool> starts;
};

class ScheduleTest : public ::testing::Test {
 protected:
  // ini_ is built before schedule_ because members are constructed in declaration order and
  // schedule_ takes ini_; the folder is created in the body, after both.
  ScheduleTest()
      : ini_(platform::JoinPath(platform::MessageFolderPath(), "messages.ini")),
        schedule_(ini_, [this](std::string_view line) { log_.emplace_back(line); }) {
    platform::CreateFolders(platform::MessageFolderPath());
  }

  std::string Ini(const char* key) const {
    return platform::ReadProfileString(ini_, "ORN", key, "(none)", 512);
  }
  void SetIni(const char* key, const std::string& value) {
    ASSERT_TRUE(platform::WriteProfileString(ini_, "ORN", key, value));
  }
  void SetCheck(uint32_t check) {
    orn::testing::SetRegistryDword(platform::Hive::LocalMachine, store::kOptInKey, "Check", check);
  }
  // Offsets are seconds from the fake clock's now, so -60 * kMinute is exactly one hour before the
  // schedule's now.
  std::string Stamp(std::time_t offset) const {
    return FormatPoppedStamp(platform::ToLocalTime(clock_.now() + offset));
  }
  std::string CheckedStamp(std::time_t offset) const {
    return FormatCheckedStamp(platform::ToLocalTime(clock_.now() + offset));
  }

  orn::testing::Sandbox sandbox_;
  orn::testing::FakeClock clock_{2024, 3, 5, 9, 7, 3};
  std::string ini_;
  std::vector<std::string> log_;
  NotificationSchedule schedule_;
};

TEST(ScheduleStampTest, FormatsAndParsesBothForms) {
  const std::tm local = orn::testing::LocalTime(2024, 3, 5, 9, 7, 3);
  // Popped stamps pad every field to two digits, checked stamps do not, and both parse back to the
  // same moment.
  EXPECT_EQ(FormatPoppedStamp(local), "03-05-2024,09:07:03");
  EXPECT_EQ(FormatCheckedStamp(local), "3-5-2024,9:7:3");
  const std::time_t moment = platform::FromLocalTime(local);
  EXPECT_EQ(ParseScheduleStamp("03-05-2024,09:07:03"), moment);
  EXPECT_EQ(ParseScheduleStamp("3-5-2024,9:7:3"), moment);

  struct Case {
    const char* stamp;
    bool parses;
  };
  const Case cases[] = {
      {"3-5-2024,9:7:3x", true},   // each field by its leading digits
      {"", false},                 // missing
      {"3-5-2024", false},         // no time
      {"3/5/2024 9:07", false},    // another form
      {"2-30-2024,1:1:1", false},  // no such day
      {"13-1-2024,1:1:1", false},  // no such month
      {"3-5-2024,24:0:0", false},  // no such hour
      {"x-5-2024,9:7:3", false},   // no digits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseScheduleStamp(c.stamp).has_value(), c.parses) << c.stamp;
  }
}

// Minutes are whole and rounded down: 59 minutes 59 seconds logs 59 and waits, 60 minutes pops,
// three days logs 4320; a stamp 59 seconds ahead counts as 0 minutes rather than a clock set back.
TEST_F(ScheduleTest, TimeToPopByMinutesPast) {
  struct Case {
    std::time_t popped_offset;
    bool expected;
    const char* log;
  };
  const Case cases[] = {
      {-59 * kMinute - 59, false, "59 minutes past.. Not time for bubble yet."},
      {-60 * kMinute, true, "60 minutes past.. Time to pop up bubble"},
      {-3 * kDay, true, "4320 minutes past.. Time to pop up bubble"},
      {-30, false, "0 minutes past.. Not time for bubble yet."},
      {59, false, "0 minutes past.. Not time for bubble yet."},  // under a minute ahead
  };
  for (const Case& c : cases) {
    log_.clear();
    const std::string popped = Stamp(c.popped_offset);
    SetIni(kTimePoppedKey, popped);
    EXPECT_EQ(schedule_.IsTimeToPop(), c.expected) << c.popped_offset;
    EXPECT_EQ(log_, std::vector<std::string>{c.log}) << c.popped_offset;
    // IsTimeToPop leaves the stamp as stored in every case here.
    EXPECT_EQ(Ini(kTimePoppedKey), popped) << "only MarkPopped writes it";
  }
}

// Two minutes ahead counts as a clock set back: the call pops, rewrites the stamp to now and logs
// the setting note before the rewrite note.
TEST_F(ScheduleTest, ClockSetBackPopsAndRewritesTheStamp) {
  SetIni(kTimePoppedKey, Stamp(2 * kMinute));
  EXPECT_TRUE(schedule_.IsTimeToPop());
  EXPECT_EQ(Ini(kTimePoppedKey), Stamp(0));
  EXPECT_EQ(log_, (std::vector<std::string>{
                      "Setting timecheck = " + Stamp(0) + " in ini file",
                      "Time was earliar then what was in the INI file -  Bad time or clock was "
                      "changed! Rewrite new time to INI file."}));
}

// An empty, unparseable or impossible-day stamp is replaced by now, no balloon pops and nothing is
// logged.
TEST_F(ScheduleTest, MissingOrUnreadableStampIsWrittenAndWaits) {
  for (const char* stored : {"", "garbage", "2-30-2024,1:1:1"}) {
    log_.clear();
    SetIni(kTimePoppedKey, stored);
    EXPECT_FALSE(schedule_.IsTimeToPop()) << stored;
    EXPECT_EQ(Ini(kTimePoppedKey), Stamp(0)) << stored;
    EXPECT_TRUE(log_.empty()) << stored;
  }
}

// DisplayNow matches yes in any case and pops even one minute after the last balloon, then is set
// to "no", so the next call falls back to the minutes test and waits.
TEST_F(ScheduleTest, DisplayNowInAnyCaseForcesTheBalloonOnce) {
  for (const char* yes : {"yes", "Yes", "YES"}) {
    log_.clear();
    SetIni(kTimePoppedKey, Stamp(-kMinute));
    SetIni(kDisplayNowKey, yes);
    EXPECT_TRUE(schedule_.IsTimeToPop()) << yes;
    EXPECT_EQ(Ini(kDisplayNowKey), "no");
    EXPECT_EQ(log_, std::vector<std::string>{"DisplayNow was yes in the INI file.  Returning true "
                                             "to pop-up bubble immediately"});
    EXPECT_FALSE(schedule_.IsTimeToPop()) << "once only";
  }
}

// Idle must exceed 180 seconds, so exactly 180 is not idle; the idle time is logged on every call.
TEST_F(ScheduleTest, UserIdleAbove180Seconds) {
  const struct {
    uint32_t idle;
    bool expected;
  } cases[] = {{0, false}, {180, false}, {181, true}};
  for (const auto& c : cases) {
    log_.clear();
    clock_.SetIdleSeconds(c.idle);
    EXPECT_EQ(schedule_.IsUserIdle(), c.expected) << c.idle;
    std::vector<std::string> expected_log = {"idle time is " + std::to_string(c.idle)};
    if (c.expected) expected_log.push_back("idle for more than 180 secs");
    EXPECT_EQ(log_, expected_log);
  }
}

TEST_F(ScheduleTest, MarkPoppedWritesNowAndLogs) {
  schedule_.MarkPopped();
  EXPECT_EQ(Ini(kTimePoppedKey), Stamp(0));
  EXPECT_EQ(log_, std::vector<std::string>{"Setting timecheck = " + Stamp(0) + " in ini file"});
}

// A check starts when the stamp is missing or unparseable, when whole days passed reach the
// interval, or when the stamp is a day or more ahead; 6 days 23 hours, or a few hours ahead,
// waits. Each start rewrites the stamp to now in unpadded form. A slash-form stamp is rewritten to
// now but starts a check only with interval 0, and a leading slash does not make that form.
TEST_F(ScheduleTest, ServerCheckScheduleByDaysSinceTheLastCheck) {
  struct Case {
    const char* name;
    std::string stored;  // "(none)": the key is missing
    uint32_t interval;
    bool starts;
    bool rewritten;
  };
  const Case cases[] = {
      {"missing", "(none)", 7, true, true},
      {"unreadable", "soon", 7, true, true},
      {"days past under the interval", CheckedStamp(-6 * kDay - 23 * 3600), 7, false, false},
      {"days past reach the interval", CheckedStamp(-7 * kDay), 7, true, true},
      {"in the future by a day", CheckedStamp(kDay), 7, true, true},
      {"in the future by hours", CheckedStamp(3 * 3600), 7, false, false},
      {"interval 0", CheckedStamp(0), 0, true, true},
      {"slash form restarts the interval", "3/1/2024 10:00", 7, false, true},
      {"slash form with interval 0", "3/1/2024 10:00", 0, true, true},
      {"slash first is no slash form", "/3-1-2024,1:1:1", 7, true, true},
  };
  // Check=1 in the machine opt-in key turns scheduled checks on for all these cases.
  SetCheck(1);
  for (const Case& c : cases) {
    CountingServerCheck check;
    if (c.stored == "(none)") {
      platform::DeleteProfileKey(ini_, "ORN", kServerCheckedKey);
    } else {
      SetIni(kServerCheckedKey, c.stored);
    }
    schedule_.ServerCheckSchedule(c.interval, check);
    EXPECT_EQ(check.starts, c.starts ? std::vector<bool>{false} : std::vector<bool>{}) << c.name;
    EXPECT_EQ(Ini(kServerCheckedKey), c.rewritten ? CheckedStamp(0) : c.stored) << c.name;
  }
}

TEST_F(ScheduleTest, ServerChecksOffDoNothing) {
  // -1 leaves the opt-in value unwritten; with it missing, 0 or 2, even interval 0 starts nothing
  // and writes no stamp.
  for (int check_value : {-1, 0, 2}) {  // -1: no opt-in key at all
    if (check_value >= 0) SetCheck(static_cast<uint32_t>(check_value));
    CountingServerCheck check;
    schedule_.ServerCheckSchedule(0, check);
    EXPECT_TRUE(check.starts.empty()) << check_value;
    EXPECT_EQ(Ini(kServerCheckedKey), "(none)") << check_value;
  }
}

}  // namespace
}  // namespace orn::shell
