// Test support: the calendar time and the user's idle time as a test sets
// them, installed in platform/clock.h for the life of the object.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>

#include "platform/clock.h"
#include "platform/testing/local_time.h"

namespace orn::testing {

class FakeClock {
 public:
  // Starts at the local time given by its fields (month 1-12), user present.
  FakeClock(int year, int month, int day, int hour, int minute, int second) {
    now_ = platform::FromLocalTime(LocalTime(year, month, day, hour, minute, second));
    platform::SetTimeSource([this] { return now_.load(); });
    platform::SetUserIdleSource([this] { return idle_seconds_.load(); });
  }
  ~FakeClock() {
    platform::SetTimeSource({});
    platform::SetUserIdleSource({});
  }
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  std::time_t now() const { return now_; }
  void Set(std::time_t now) { now_ = now; }
  // Moves the clock by this many seconds (back when negative).
  void Advance(std::time_t seconds) { now_ += seconds; }
  void SetIdleSeconds(uint32_t seconds) { idle_seconds_ = seconds; }

 private:
  std::atomic<std::time_t> now_{0};
  std::atomic<uint32_t> idle_seconds_{0};
};

}  // namespace orn::testing
