/*
 * Reads and writes the opt-in DWORDs through one table of registry names and member pointers, so
 * reading and writing cover the same values in the same order. The balloon switch goes to
 * messages.ini instead of the registry.
 */
#include "msgdesk/prefs/opt_in_settings.h"

#include <utility>

#include "msgdesk/store/message_preferences.h"
#include "platform/message_folder.h"
#include "platform/profile_file.h"
#include "platform/registry.h"
#include "platform/setting_reads.h"

namespace orn::prefs {
namespace {

using platform::RegStatus;

// The values in the order OK writes them.
constexpr std::pair<const char*, uint32_t OptInValues::*> kWriteOrder[] = {
    {"timeforcheck", &OptInValues::time_for_check}, {"Check", &OptInValues::check},
    {"HintsAndTips", &OptInValues::hints_and_tips}, {"NewInfo", &OptInValues::new_info},
    {"Upgrades", &OptInValues::upgrades},           {"Alerts", &OptInValues::alerts},
    {"Fixes", &OptInValues::fixes},
};

}  // namespace

std::optional<OptInValues> ReadOptInValues() {
  const platform::RegistryKey key = platform::OpenSettingsKey(platform::Hive::LocalMachine, store::kOptInKey);
  if (!key.IsOpen()) return std::nullopt;
  OptInValues values;
  // The field's initialiser is the default passed in, so a missing "timeforcheck" keeps 7 and
  // every other missing value keeps 0.
  for (const auto& [name, field] : kWriteOrder) values.*field = key.DwordOr(name, values.*field);
  return values;
}

bool WriteOptInValues(const OptInValues& values) {
  platform::RegistryKey key;
  if (platform::RegistryKey::Open(platform::Hive::LocalMachine, store::kOptInKey, platform::RegAccess::Write,
                                  &key) != RegStatus::Ok) {
    return false;
  }
  bool all_written = true;
  // &= instead of && keeps one failed write from skipping the later ones.
  for (const auto& [name, field] : kWriteOrder) all_written &= key.SetDword(name, values.*field) == RegStatus::Ok;
  return all_written;
}

bool WriteHideBubble(const std::string& messages_ini, bool hidden) {
  return platform::WriteProfileString(messages_ini, platform::kMessagesIniSection, "hidebubble",
                                      hidden ? "true" : "false");
}

}  // namespace orn::prefs
