#include "msgdesk/store/message_preferences.h"

#include "msgdesk/store/message_date.h"
#include "msgdesk/store/message_document.h"
#include "platform/registry.h"

namespace orn::store {
namespace {

uint32_t ReadOrZero(const platform::RegistryKey& key, const char* name) {
  uint32_t value = 0;
  return key.ReadDword(name, &value) == platform::RegStatus::Ok ? value : 0;
}

}  // namespace

MessagePreferences ReadMessagePreferences() {
  MessagePreferences preferences;
  platform::RegistryKey key;
  if (platform::RegistryKey::Open(platform::Hive::LocalMachine, kOptInKey,
                                  platform::RegAccess::Read, &key) != platform::RegStatus::Ok) {
    preferences.time_for_check = 7;
    return preferences;
  }
  preferences.time_for_check = ReadOrZero(key, "timeforcheck");
  preferences.new_info = ReadOrZero(key, "NewInfo");
  preferences.upgrades = ReadOrZero(key, "upgrades");
  preferences.fixes = ReadOrZero(key, "Fixes");
  preferences.hints_and_tips = ReadOrZero(key, "HintsAndTips");
  preferences.alerts = ReadOrZero(key, "Alerts");
  return preferences;
}

uint32_t ImportanceBit(int32_t priority) {
  switch (priority) {
    case 1: return kImportanceInformational;
    case 2: return kImportanceNormal;
    case 3: return kImportanceMajor;
    default: return 0;
  }
}

bool IsFilteredOut(const MessageDocument& document, const MessagePreferences& preferences) {
  int32_t category = 0;
  if (document.Has("category")) {
    category = LeadingDecimal(document.Text("category"));
    const uint32_t admitting[] = {preferences.new_info, preferences.upgrades, preferences.fixes,
                                  preferences.hints_and_tips, preferences.alerts};
    if (category >= 1 && category <= 5 && admitting[category - 1] == 0) return true;
  }
  if (document.Has("priority")) {
    uint32_t importance = ImportanceBit(LeadingDecimal(document.Text("priority")));
    if (category == 3 && (preferences.fixes & importance) == 0) return true;
    if (category == 5 && (preferences.alerts & importance) == 0) return true;
  }
  return false;
}

}  // namespace orn::store
