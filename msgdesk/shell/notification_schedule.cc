/*
 * Keeps the balloon and server-check schedule in messages.ini so it survives restarts. Stamps are
 * formatted and parsed here; IsTimeToPop and MarkPopped decide on and record balloons, IsUserIdle
 * reads the idle time, and ServerCheckSchedule starts a non-interactive check once the interval
 * has run out. Every value goes through Read and Write on the same section, and a failed write is
 * ignored, so the old stamp stays in force.
 */
#include "msgdesk/shell/notification_schedule.h"

#include <cstdio>

#include "msgdesk/store/message_date.h"
#include "msgdesk/store/message_preferences.h"
#include "msgdesk/sync/server_check.h"
#include "platform/ignore_result.h"
#include "platform/message_folder.h"
#include "platform/clock.h"
#include "platform/profile_file.h"
#include "platform/registry.h"
#include "platform/setting_reads.h"
#include "platform/text.h"

namespace orn::shell {
namespace {

constexpr size_t kScheduleValueBuffer = 512;
constexpr long kSecondsPerMinute = 60;
constexpr long kSecondsPerDay = 86400;

// The text between from and the next separator (the rest when it is the
// last field); from moves past the separator. Nothing when it is missing.
std::optional<std::string_view> NextField(std::string_view stamp, size_t* from, char separator) {
  // A position past the end means the last field was already taken, so a further call answers
  // nothing.
  if (*from > stamp.size()) return std::nullopt;
  // '\0' marks the last field: it takes the rest of the stamp, which may be empty.
  if (separator == '\0') {
    std::string_view rest = stamp.substr(*from);
    *from = stamp.size() + 1;
    return rest;
  }
  size_t end = stamp.find(separator, *from);
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view field = stamp.substr(*from, end - *from);
  *from = end + 1;
  return field;
}

// The checks' opt-in switch: the 4-byte value "Check" is 1.
bool ServerChecksOn() {
  return platform::DwordSetting(platform::Hive::LocalMachine, store::kOptInKey, "Check", 0) == 1;
}

}  // namespace

std::string FormatPoppedStamp(const std::tm& local) {
  char text[64];
  // The fields are padded to two digits, so month 3 is written 03, unlike FormatCheckedStamp.
  std::strftime(text, sizeof text, "%m-%d-%Y,%H:%M:%S", &local);
  return text;
}

std::string FormatCheckedStamp(const std::tm& local) {
  char text[80];
  // tm_mon counts from 0 and tm_year from 1900, hence the +1 and +1900; there is no padding, so
  // month 3 is written 3.
  std::snprintf(text, sizeof text, "%i-%i-%i,%i:%i:%i", local.tm_mon + 1, local.tm_mday,
                local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

std::optional<std::time_t> ParseScheduleStamp(std::string_view stamp) {
  // The separator that ends each of the six fields in turn; '\0' makes NextField take the rest as
  // the seconds.
  static constexpr char kSeparators[] = {'-', '-', ',', ':', ':', '\0'};
  int values[6] = {};
  size_t from = 0;
  for (int i = 0; i < 6; ++i) {
    std::optional<std::string_view> field = NextField(stamp, &from, kSeparators[i]);
    if (!field) return std::nullopt;
    values[i] = store::LeadingDecimal(*field);
  }
  return store::LocalMoment({values[0], values[1], values[2], values[3], values[4], values[5]});
}

long WholeMinutesBetween(std::time_t earlier, std::time_t later) {
  // Integer division cuts toward zero: 119 seconds gives 1 minute, and -119 seconds gives -1.
  return static_cast<long>((later - earlier) / kSecondsPerMinute);
}

long WholeDaysBetween(std::time_t earlier, std::time_t later) {
  return static_cast<long>((later - earlier) / kSecondsPerDay);
}

NotificationSchedule::NotificationSchedule(std::string messages_ini, store::LogSink log)
    : messages_ini_(std::move(messages_ini)), log_(std::move(log)) {}

std::string NotificationSchedule::Read(const char* key) const {
  return platform::ReadProfileString(messages_ini_, platform::kMessagesIniSection, key, "",
                                     kScheduleValueBuffer);
}

void NotificationSchedule::Write(const char* key, const std::string& value) const {
  platform::IgnoreResult(platform::WriteProfileString(messages_ini_, platform::kMessagesIniSection, key, value),
                         "a file that cannot be written keeps the old schedule; nothing to tell");
}

void NotificationSchedule::Log(std::string_view text) const {
  if (log_) log_(text);
}

void NotificationSchedule::MarkPopped() {
  const std::string stamp = FormatPoppedStamp(platform::LocalNow());
  Write(kTimePoppedKey, stamp);
  Log("Setting timecheck = " + stamp + " in ini file");
}

bool NotificationSchedule::IsTimeToPop() {
  if (platform::EqualsIgnoringCase(Read(kDisplayNowKey), "yes")) {
    Log("DisplayNow was yes in the INI file.  Returning true to pop-up bubble immediately");
    // Reset so the force holds for one call only; if the write fails, "yes" stays and forces the
    // next tick too.
    Write(kDisplayNowKey, "no");
    return true;
  }
  const std::time_t now = platform::Now();
  std::optional<std::time_t> popped = ParseScheduleStamp(Read(kTimePoppedKey));
  if (!popped) {
    // A missing or unparsable stamp restarts the schedule now, so without displaynow the next
    // balloon waits an hour.
    Write(kTimePoppedKey, FormatPoppedStamp(platform::ToLocalTime(now)));
    return false;
  }
  // Positive only when the stamp lies at least a minute after now; a stamp less than a minute
  // ahead falls through with minutes_past 0 and waits.
  if (WholeMinutesBetween(now, *popped) > 0) {
    MarkPopped();
    Log("Time was earliar then what was in the INI file -  Bad time or clock was changed! "
        "Rewrite new time to INI file.");
    return true;
  }
  const long minutes_past = WholeMinutesBetween(*popped, now);
  // Popped 45 minutes ago gives 45 < 60 and no balloon; at 60 minutes it pops.
  if (minutes_past < kMinutesBetweenBalloons) {
    char text[96];
    std::snprintf(text, sizeof text, "%.0f minutes past.. Not time for bubble yet.",
                  static_cast<double>(minutes_past));
    Log(text);
    return false;
  }
  Log(std::to_string(minutes_past) + " minutes past.. Time to pop up bubble");
  return true;
}

bool NotificationSchedule::IsUserIdle() {
  const uint32_t idle_seconds = platform::UserIdleSeconds();
  Log("idle time is " + std::to_string(idle_seconds));
  // Exactly 180 seconds still counts as present.
  if (idle_seconds <= kIdleThresholdSeconds) return false;
  Log("idle for more than 180 secs");
  return true;
}

void NotificationSchedule::ServerCheckSchedule(uint32_t interval_days, sync::ServerCheck& check) {
  // With checks off, VELCHECKED is neither read nor rewritten.
  if (!ServerChecksOn()) return;
  const std::time_t now = platform::Now();
  const std::string now_stamp = FormatCheckedStamp(platform::ToLocalTime(now));
  std::string stored = Read(kServerCheckedKey);
  // A stamp in the "/" form is replaced by now: the interval starts afresh.
  size_t slash = stored.find('/');
  // A '/' in the first position does not trigger the rewrite and is left to the parser.
  if (slash != std::string::npos && slash > 0) {
    Write(kServerCheckedKey, now_stamp);
    stored = now_stamp;
  }
  std::optional<std::time_t> checked = ParseScheduleStamp(stored);
  if (checked) {
    const long days = WholeDaysBetween(*checked, now);
    // Interval 7 with the last check 6 days 23 hours ago gives 6 and returns; a future stamp
    // (negative days) or one that does not parse falls through to a check.
    if (days >= 0 && days < static_cast<int64_t>(interval_days)) return;
  }
  check.StartSync(/*interactive=*/false);
  // Written once StartSync returns, so the next interval counts from this start.
  Write(kServerCheckedKey, now_stamp);
}

}  // namespace orn::shell
