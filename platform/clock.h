// Time as the programs see it: local calendar time, milliseconds since the
// system started, and how long the user has been idle.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>

namespace orn::platform {

// The current time in seconds since the epoch.
std::time_t Now();
// The current local time, broken down.
std::tm LocalNow();
// The current local time with the milliseconds of its second.
struct LocalTimestamp {
  std::tm local{};
  int milliseconds = 0;
};
LocalTimestamp LocalNowWithMilliseconds();
// The local broken-down time of a moment.
std::tm ToLocalTime(std::time_t time);
// Seconds since the epoch for a local broken-down time (daylight saving
// decided by the system); -1 when it cannot be represented.
std::time_t FromLocalTime(std::tm local);
// The broken-down UTC time of a moment, and seconds since the epoch for one
// (-1 when it cannot be represented).
std::tm ToUtcTime(std::time_t time);
std::time_t FromUtcTime(std::tm utc);

// Milliseconds since the system started.
uint64_t MillisecondsSinceStart();

// Seconds since the user's last input; 0 when the desktop cannot tell.
uint32_t UserIdleSeconds();

// The desktop backend that can ask the display for the last input installs
// its query here (an empty function removes it); until then the idle time
// is 0, so a present user is assumed.
void SetUserIdleSource(std::function<uint32_t()> source);

// Replaces the system's calendar time for Now and LocalNow (an empty
// function restores it): how tests move the clock, forward or back.
void SetTimeSource(std::function<std::time_t()> source);

}  // namespace orn::platform
