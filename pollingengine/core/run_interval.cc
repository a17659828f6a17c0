#include "pollingengine/core/run_interval.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>

#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/setting_reads.h"
#include "pollingengine/core/engine_settings.h"
#include "transfer/retry_after.h"

namespace orn::engine {
namespace {

using platform::RegStatus;

// Both run-control values are read into buffers of this many bytes.
constexpr size_t kRunValueBufferSize = 256;
// The first year the clock counts from.
constexpr long kFirstYear = 1970;

// A field read as a decimal number up to its first non-digit (blanks and a
// sign in front are accepted); nothing when it starts with no number.
std::optional<long> LeadingNumber(std::string_view text) {
  std::string copy(text);
  char* end = nullptr;
  long value = std::strtol(copy.c_str(), &end, 10);
  if (end == copy.c_str()) return std::nullopt;
  return value;
}

// Finds the separator after position `from`; false when it is missing or the
// next field would start beyond the end of the text.
bool NextField(std::string_view text, char separator, size_t from, size_t* field_start) {
  size_t at = text.find(separator, from);
  if (at == std::string_view::npos || at + 1 > text.size()) return false;
  *field_start = at + 1;
  return true;
}

struct LastRunFields {
  long month = 0, day = 0, year = 0, hour = 0, minute = 0;
};

// Splits "month/day/year hour:minute".
bool ParseLastRun(std::string_view text, LastRunFields* fields) {
  size_t day_at = 0, year_at = 0, hour_at = 0, minute_at = 0;
  if (!NextField(text, '/', 0, &day_at) || !NextField(text, '/', day_at, &year_at) ||
      !NextField(text, ' ', year_at, &hour_at) || !NextField(text, ':', hour_at, &minute_at)) {
    return false;
  }
  // A field without digits makes the text no date, as does a year before
  // the clock's epoch.
  long* targets[] = {&fields->month, &fields->day, &fields->year, &fields->hour, &fields->minute};
  const size_t starts[] = {0, day_at, year_at, hour_at, minute_at};
  for (size_t i = 0; i < std::size(targets); ++i) {
    std::optional<long> number = LeadingNumber(text.substr(starts[i]));
    if (!number) return false;
    *targets[i] = *number;
  }
  return fields->year >= kFirstYear;
}

int ClampToInt(long value) {
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace

EngineResult EvaluateInterval(std::string_view last_run, std::string_view min_interval,
                              std::time_t now) {
  if (last_run.empty()) return kEngineSuccess;
  LastRunFields fields;
  if (!ParseLastRun(last_run, &fields)) return kEngineNotDue;

  std::tm local{};
  local.tm_year = ClampToInt(fields.year - 1900);
  local.tm_mon = ClampToInt(fields.month - 1);
  local.tm_mday = ClampToInt(fields.day);
  local.tm_hour = ClampToInt(fields.hour);
  local.tm_min = ClampToInt(fields.minute);
  local.tm_sec = 0;
  local.tm_isdst = -1;
  std::time_t last = platform::FromLocalTime(local);
  if (last == static_cast<std::time_t>(-1)) return kEngineNotDue;

  // A last run later than now was recorded by a clock that has since been
  // put back; waiting for that moment could stop polling for years.
  if (last > now) return kEngineSuccess;
  long long next_due = static_cast<long long>(last) +
                       static_cast<long long>(ClampToInt(LeadingNumber(min_interval).value_or(0))) * 60;
  return next_due < static_cast<long long>(now) ? kEngineSuccess : kEngineNotDue;
}

std::string FormatUtcMoment(std::time_t moment) {
  std::tm utc = platform::ToUtcTime(moment);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

std::optional<std::time_t> ParseUtcMoment(std::string_view text) {
  std::tm utc{};
  int year = 0, month = 0;
  char zone = 0;
  std::string copy(text);
  if (text.size() != 20 || std::sscanf(copy.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &year, &month, &utc.tm_mday,
                                       &utc.tm_hour, &utc.tm_min, &utc.tm_sec, &zone) != 7 || zone != 'Z') {
    return std::nullopt;
  }
  utc.tm_year = year - 1900;
  utc.tm_mon = month - 1;
  std::time_t moment = platform::FromUtcTime(utc);
  if (moment == static_cast<std::time_t>(-1) || FormatUtcMoment(moment) != text) return std::nullopt;
  return moment;
}

bool RetryAfterPending(std::string_view stored, std::time_t now) {
  std::optional<std::time_t> moment = ParseUtcMoment(stored);
  return moment && *moment > now && *moment - now <= transfer::kMaxRetryAfterSeconds;
}

namespace {

// The RetryAfter check on an open user key.
EngineResult CheckRetryAfter(const platform::RegistryKey& key, transfer::TransferLog& log) {
  std::string stored;
  if (key.ReadString(kRetryAfterValue, kRunValueBufferSize, &stored) != RegStatus::Ok) return kEngineSuccess;
  if (!RetryAfterPending(stored, platform::Now())) return kEngineSuccess;
  log.Write("The server asked for no further attempt before " + stored + "; it is not contacted until then.");
  return kEngineNotDue;
}

}  // namespace

EngineResult CheckRetryAfter(transfer::TransferLog& log) {
  const platform::RegistryKey key = platform::OpenSettingsKey(platform::Hive::CurrentUser, kUserMessagingKey);
  if (!key.IsOpen()) return kEngineSuccess;
  return CheckRetryAfter(key, log);
}

void RecordRetryAfter(long seconds, transfer::TransferLog& log) {
  if (seconds <= 0) return;
  std::string moment = FormatUtcMoment(platform::Now() + std::min(seconds, transfer::kMaxRetryAfterSeconds));
  log.Write("The server is busy and asks for no further attempt before " + moment + " (Retry-After: " +
            std::to_string(seconds) + " seconds).");
  platform::RegistryKey key;
  if (platform::RegistryKey::Create(platform::Hive::CurrentUser, kUserMessagingKey, &key) != RegStatus::Ok ||
      key.SetString(kRetryAfterValue, moment) != RegStatus::Ok) {
    log.Write("Failed to store the server's Retry-After: the next check may contact it sooner.");
  }
}

EngineResult CheckInterval(transfer::TransferLog& log) {
  platform::RegistryKey key;
  if (platform::RegistryKey::Create(platform::Hive::CurrentUser, kUserMessagingKey, &key) !=
      RegStatus::Ok) {
    log.Write("Failed to open registry key to check sync interval.");
    return kEngineNotDue;
  }
  std::string min_interval;
  RegStatus status = key.ReadString("MinInterval", kRunValueBufferSize, &min_interval);
  if (status == RegStatus::NotFound) {
    min_interval = kDefaultMinInterval;
  } else if (status != RegStatus::Ok) {
    return kEngineNotDue;
  }
  std::string last_run;
  status = key.ReadString("LastRun", kRunValueBufferSize, &last_run);
  if (status == RegStatus::NotFound) {
    last_run.clear();
  } else if (status != RegStatus::Ok) {
    // An unreadable record is treated like one that does not parse.
    return kEngineNotDue;
  }
  EngineResult due = EvaluateInterval(last_run, min_interval, platform::Now());
  return due == kEngineSuccess ? CheckRetryAfter(key, log) : due;
}

std::string FormatLastRun(const std::tm& local) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2d/%.2d/%.4d %.2d:%.2d", local.tm_mon + 1, local.tm_mday,
                local.tm_year + 1900, local.tm_hour, local.tm_min);
  return text;
}

void RecordLastRun(transfer::TransferLog& log) {
  std::string text = FormatLastRun(platform::LocalNow());
  platform::RegistryKey key;
  if (platform::RegistryKey::Open(platform::Hive::CurrentUser, kUserMessagingKey,
                                  platform::RegAccess::Write, &key) != RegStatus::Ok) {
    log.Write("Failed to open registry key. Could not set the last run flag.");
    return;
  }
  // Stored without a terminating zero, as the engine always has.
  platform::RegValue value{platform::RegType::String, {text.begin(), text.end()}};
  if (key.SetValue("LastRun", value) != RegStatus::Ok) {
    log.Write("Failed to set registry value. Could not set the last run flag.");
  }
}

}  // namespace orn::engine
