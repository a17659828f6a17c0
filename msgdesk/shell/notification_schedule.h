// The schedule of the notification tick, kept in messages.ini so that it
// survives restarts: when the last balloon was shown ("TIMEPOPPED"), whether
// one is forced ("displaynow"), and when the server was last checked on
// schedule ("VELCHECKED"). Time and idle time come from platform/clock.h.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "msgdesk/store/message_store.h"

namespace orn::sync {
class ServerCheck;
}

namespace orn::shell {

inline constexpr const char* kTimePoppedKey = "TIMEPOPPED";
inline constexpr const char* kDisplayNowKey = "displaynow";
inline constexpr const char* kServerCheckedKey = "VELCHECKED";

// Idle for more than this many seconds: no balloon.
inline constexpr uint32_t kIdleThresholdSeconds = 180;
// Least time between two balloons.
inline constexpr long kMinutesBetweenBalloons = 60;

// "%m-%d-%Y,%H:%M:%S": the stamp of "TIMEPOPPED".
std::string FormatPoppedStamp(const std::tm& local);
// "%i-%i-%i,%i:%i:%i" (month, day, year, hour, minute, second, no leading
// zeros): the stamp of "VELCHECKED".
std::string FormatCheckedStamp(const std::tm& local);
// Reads either stamp: month up to the first "-", day up to the next "-",
// year up to ",", hour up to ":", minute up to the next ":", second the
// rest, each by its leading digits. Nothing when a separator is missing or
// the fields make no real local moment: such a stamp counts as missing.
std::optional<std::time_t> ParseScheduleStamp(std::string_view stamp);

// Whole units of (later - earlier), cut toward zero.
long WholeMinutesBetween(std::time_t earlier, std::time_t later);
long WholeDaysBetween(std::time_t earlier, std::time_t later);

class NotificationSchedule {
 public:
  // messages_ini: the settings file of the message folder. log: the
  // activity log when logging is on, else empty.
  NotificationSchedule(std::string messages_ini, store::LogSink log);

  // Whether a balloon may be shown now: forced by "displaynow", at least an
  // hour after the last one, or after the clock was set back. A missing
  // "TIMEPOPPED" is written now and answers false.
  bool IsTimeToPop();
  // Writes now as "TIMEPOPPED".
  void MarkPopped();
  // True when the user has given no input for more than 180 seconds.
  bool IsUserIdle();
  // Starts a scheduled (non-interactive) server check when checks are on
  // (opt-in "Check" is 1) and interval_days have passed since
  // "VELCHECKED", or it lies in the future, is missing or does not parse.
  void ServerCheckSchedule(uint32_t interval_days, sync::ServerCheck& check);

  const std::string& messages_ini() const { return messages_ini_; }

 private:
  std::string Read(const char* key) const;
  void Write(const char* key, const std::string& value) const;
  void Log(std::string_view text) const;

  std::string messages_ini_;
  store::LogSink log_;
};

}  // namespace orn::shell
