// The user's choice of message categories and importance levels, and the
// server-check interval: DWORD values under the opt-in key of the machine.
#pragma once

#include <cstdint>

namespace orn::store {

class MessageDocument;

inline constexpr const char* kOptInKey = "SOFTWARE\\ORN\\Messaging\\OptIn";

// Importance bits of "Fixes" and "Alerts".
inline constexpr uint32_t kImportanceInformational = 0x1;
inline constexpr uint32_t kImportanceNormal = 0x10;
inline constexpr uint32_t kImportanceMajor = 0x100;

struct MessagePreferences {
  uint32_t time_for_check = 0;  // days between scheduled server checks
  uint32_t new_info = 0;        // admits category 1 when not 0
  uint32_t upgrades = 0;        // admits category 2 when not 0
  uint32_t fixes = 0;           // importance bits for category 3
  uint32_t hints_and_tips = 0;  // admits category 4 when not 0
  uint32_t alerts = 0;          // importance bits for category 5
};

// Reads the values; a missing value is 0, and when the key cannot be opened
// the check interval is 7 days.
MessagePreferences ReadMessagePreferences();

// The importance bit of a priority code: 1, 2, 3 map to informational,
// normal, major; anything else to 0.
uint32_t ImportanceBit(int32_t priority);

// True when the preferences exclude the message: its category (1 to 5) is
// switched off, or it is a fix or an alert whose priority is not among the
// chosen importance levels. Other categories and a missing category are
// always admitted; a missing priority skips the importance test.
bool IsFilteredOut(const MessageDocument& document, const MessagePreferences& preferences);

}  // namespace orn::store
