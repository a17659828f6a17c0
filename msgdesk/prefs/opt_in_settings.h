// The opt-in values (REG_DWORD under HKEY_LOCAL_MACHINE
// "SOFTWARE\ORN\Messaging\OptIn", created by the installer and never by this
// program) as the preferences dialog reads and writes them, and the balloon
// switch "hidebubble" of messages.ini.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orn::prefs {

inline constexpr uint32_t kDefaultCheckInterval = 7;

struct OptInValues {
  uint32_t check = 0;                               // 1: scheduled checks allowed
  uint32_t time_for_check = kDefaultCheckInterval;  // days between checks
  uint32_t hints_and_tips = 0;
  uint32_t new_info = 0;
  uint32_t upgrades = 0;
  uint32_t alerts = 0;  // importance bits
  uint32_t fixes = 0;   // importance bits

  bool operator==(const OptInValues&) const = default;
};

// The stored values; a missing value is 0, a missing "timeforcheck" 7.
// Nothing when the key does not open.
std::optional<OptInValues> ReadOptInValues();

// Writes, in this order, timeforcheck, Check, HintsAndTips, NewInfo,
// Upgrades, Alerts, Fixes. False, writing nothing, when the key does not
// open for writing (missing, or this user may not change it); false too when
// a value could not be written (the others are written all the same).
bool WriteOptInValues(const OptInValues& values);

// "hidebubble" in section "ORN" of messages.ini: "true" or "false". False
// when the file cannot be written.
bool WriteHideBubble(const std::string& messages_ini, bool hidden);

}  // namespace orn::prefs
