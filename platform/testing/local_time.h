// Test support: a local calendar time from its fields as people write them.
#pragma once

#include <ctime>

namespace orn::testing {

// month 1-12; summer time left to the zone's rules where the platform turns
// it into a moment (platform::FromLocalTime).
inline std::tm LocalTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  return local;
}

}  // namespace orn::testing
