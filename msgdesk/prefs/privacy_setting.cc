/*
 * Reads and stores the per-user flag that decides whether consent is asked before syncing. Asking
 * is the default whenever the key cannot be opened.
 */
#include "msgdesk/prefs/privacy_setting.h"

#include "platform/ignore_result.h"
#include "platform/registry.h"
#include "platform/setting_reads.h"

namespace orn::prefs {

using platform::Hive;
using platform::RegistryKey;
using platform::RegStatus;

bool ReadShowPrivacy(const std::function<void(const std::string&)>& log) {
  const RegistryKey key = platform::OpenSettingsKey(Hive::CurrentUser, kPrivacyKey);
  if (!key.IsOpen()) {
    if (log) log("privacy not in registry");
    return true;
  }
  // A missing value counts as 1, so the user is asked; any other value, such as the 0 written by
  // StoreDoNotAskAgain, means do not ask.
  return key.DwordOr(kShowPrivacyValue, 1) == 1;
}

void StoreDoNotAskAgain() {
  RegistryKey key;
  if (RegistryKey::Create(Hive::CurrentUser, kPrivacyKey, &key) == RegStatus::Ok) {
    platform::IgnoreResult(key.SetDword(kShowPrivacyValue, 0), "the user is then asked again next time");
  }
}

}  // namespace orn::prefs
