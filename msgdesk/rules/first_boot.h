// The machine's first-start date, kept by its installation in the file
// "firstboot.orn" of the system folder as month/day/year ("6/15/2004").
#pragma once

namespace orn::rules {

inline constexpr const char* kFirstBootFile = "firstboot.orn";

// Whole days from the first-start date at 00:00 to now, cut toward zero: 0
// when the file cannot be read or names no real date, negative when the
// date lies in the future.
int DaysSinceFirstBoot();

}  // namespace orn::rules
