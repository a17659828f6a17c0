/*
 * Gives the time calls on POSIX, with two replaceable queries, one for calendar time and one for
 * user idle time. Each query is kept in a function-local static behind its own mutex. Now and
 * UserIdleSeconds call the installed query under that mutex, else fall back to the system time or
 * to 0. LocalNowWithMilliseconds reads the real-time clock directly, so a test time source does
 * not move it.
 */
#include "platform/clock.h"

#include <mutex>
#include <utility>

namespace orn::platform {
namespace {

// A query that can be replaced while other threads ask it.
template <class T>
struct Source {
  std::mutex mutex;
  std::function<T()> query;
};

Source<uint32_t>& TheIdleSource() {
  static Source<uint32_t> source;
  return source;
}

Source<std::time_t>& TheTimeSource() {
  static Source<std::time_t> source;
  return source;
}

}  // namespace

std::time_t Now() {
  Source<std::time_t>& source = TheTimeSource();
  // The query runs with the mutex held, so it must not call Now or SetTimeSource itself.
  std::lock_guard lock(source.mutex);
  return source.query ? source.query() : std::time(nullptr);
}

std::tm ToLocalTime(std::time_t time) {
  std::tm local{};
  localtime_r(&time, &local);
  return local;
}

std::tm LocalNow() { return ToLocalTime(Now()); }

LocalTimestamp LocalNowWithMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  LocalTimestamp stamp;
  localtime_r(&now.tv_sec, &stamp.local);
  // Nanoseconds are truncated to milliseconds: 999999999 gives 999.
  stamp.milliseconds = static_cast<int>(now.tv_nsec / 1000000);
  return stamp;
}

std::time_t FromLocalTime(std::tm local) {
  local.tm_isdst = -1;  // let the time zone rules decide
  return mktime(&local);
}

std::tm ToUtcTime(std::time_t time) {
  std::tm utc{};
  gmtime_r(&time, &utc);
  return utc;
}

std::time_t FromUtcTime(std::tm utc) { return timegm(&utc); }

uint64_t MillisecondsSinceStart() {
  // Boot time keeps counting while the machine sleeps, as the system's tick
  // count does.
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  // tv_sec 5 and tv_nsec 250000000 give 5250.
  return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

uint32_t UserIdleSeconds() {
  Source<uint32_t>& source = TheIdleSource();
  std::lock_guard lock(source.mutex);
  return source.query ? source.query() : 0;
}

void SetUserIdleSource(std::function<uint32_t()> query) {
  Source<uint32_t>& source = TheIdleSource();
  std::lock_guard lock(source.mutex);
  source.query = std::move(query);
}

void SetTimeSource(std::function<std::time_t()> query) {
  Source<std::time_t>& source = TheTimeSource();
  std::lock_guard lock(source.mutex);
  source.query = std::move(query);
}

}  // namespace orn::platform
