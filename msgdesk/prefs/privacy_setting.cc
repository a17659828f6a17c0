#include "msgdesk/prefs/privacy_setting.h"

#include "platform/registry.h"

namespace orn::prefs {

using platform::Hive;
using platform::RegistryKey;
using platform::RegStatus;

bool ReadShowPrivacy(const std::function<void(const std::string&)>& log) {
  RegistryKey key;
  if (RegistryKey::Open(Hive::CurrentUser, kPrivacyKey, platform::RegAccess::Read, &key) != RegStatus::Ok) {
    if (log) log("privacy not in registry");
    return true;
  }
  uint32_t value = 0;
  return key.ReadDword(kShowPrivacyValue, &value) != RegStatus::Ok || value == 1;
}

void StoreDoNotAskAgain() {
  RegistryKey key;
  if (RegistryKey::Create(Hive::CurrentUser, kPrivacyKey, &key) == RegStatus::Ok) {
    key.SetDword(kShowPrivacyValue, 0);
  }
}

}  // namespace orn::prefs
