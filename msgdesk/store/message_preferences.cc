/*
 * Reads the user's message preferences from the machine's opt-in settings key and decides from a
 * message document's category and priority whether those preferences exclude it. The store calls
 * IsFilteredOut on every document it scans, so a value read here decides which messages are
 * counted, moved and listed.
 */
#include "msgdesk/store/message_preferences.h"

#include "msgdesk/store/message_date.h"
#include "msgdesk/store/message_document.h"
#include "platform/registry.h"
#include "platform/setting_reads.h"

namespace orn::store {
namespace {

}  // namespace

MessagePreferences ReadMessagePreferences() {
  MessagePreferences preferences;
  const platform::RegistryKey key = platform::OpenSettingsKey(platform::Hive::LocalMachine, kOptInKey);
  // Only the check interval gets a default here; every category switch stays 0, so IsFilteredOut
  // then excludes any message of categories 1 to 5.
  if (!key.IsOpen()) {
    preferences.time_for_check = 7;
    return preferences;
  }
  preferences.time_for_check = key.DwordOr("timeforcheck", 0);
  preferences.new_info = key.DwordOr("NewInfo", 0);
  preferences.upgrades = key.DwordOr("upgrades", 0);
  preferences.fixes = key.DwordOr("Fixes", 0);
  preferences.hints_and_tips = key.DwordOr("HintsAndTips", 0);
  preferences.alerts = key.DwordOr("Alerts", 0);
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
    // Indexed by category minus one: category 3 reads fixes. For fixes and alerts any non-zero bit
    // admits the category, and the importance test below decides the rest.
    const uint32_t admitting[] = {preferences.new_info, preferences.upgrades, preferences.fixes,
                                  preferences.hints_and_tips, preferences.alerts};
    if (category >= 1 && category <= 5 && admitting[category - 1] == 0) return true;
  }
  if (document.Has("priority")) {
    uint32_t importance = ImportanceBit(LeadingDecimal(document.Text("priority")));
    // category stays 0 when the document has none, so both importance tests need a category.
    // Example: fixes = 0x10 (normal only) and priority "3" give importance 0x100, and 0x10 & 0x100
    // is 0, so the fix is excluded. A priority outside 1 to 3 gives 0 and excludes every fix or
    // alert.
    if (category == 3 && (preferences.fixes & importance) == 0) return true;
    if (category == 5 && (preferences.alerts & importance) == 0) return true;
  }
  return false;
}

}  // namespace orn::store
