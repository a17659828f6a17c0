#include "platform/clock.h"

#include <mutex>
#include <utility>

namespace orn::platform {
namespace {

struct IdleSource {
  std::mutex mutex;
  std::function<uint32_t()> query;
};

IdleSource& TheIdleSource() {
  static IdleSource source;
  return source;
}

}  // namespace

std::time_t Now() { return std::time(nullptr); }

std::tm LocalNow() {
  std::time_t now = Now();
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

LocalTimestamp LocalNowWithMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  LocalTimestamp stamp;
  localtime_r(&now.tv_sec, &stamp.local);
  stamp.milliseconds = static_cast<int>(now.tv_nsec / 1000000);
  return stamp;
}

std::time_t FromLocalTime(std::tm local) {
  local.tm_isdst = -1;  // let the time zone rules decide
  return mktime(&local);
}

uint64_t MillisecondsSinceStart() {
  // Boot time keeps counting while the machine sleeps, as the system's tick
  // count does.
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

uint32_t UserIdleSeconds() {
  IdleSource& source = TheIdleSource();
  std::lock_guard lock(source.mutex);
  return source.query ? source.query() : 0;
}

void SetUserIdleSource(std::function<uint32_t()> query) {
  IdleSource& source = TheIdleSource();
  std::lock_guard lock(source.mutex);
  source.query = std::move(query);
}

}  // namespace orn::platform
