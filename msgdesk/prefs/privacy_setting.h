// Whether to ask the user for consent before support messages are switched
// on: REG_DWORD "ShowPrivacyDlg" in HKEY_CURRENT_USER "Software\ORN\PELLAR",
// so every user of the machine is asked separately.
#pragma once

#include <functional>
#include <string>

namespace orn::prefs {

inline constexpr const char* kPrivacyKey = "Software\\ORN\\PELLAR";
inline constexpr const char* kShowPrivacyValue = "ShowPrivacyDlg";

// True when the key or the value is missing, or the value is 1. When the key
// does not open, log (if given) receives "privacy not in registry".
bool ReadShowPrivacy(const std::function<void(const std::string&)>& log = {});

// Stores the choice not to be asked again (ShowPrivacyDlg = 0), creating the
// key. Failures are ignored: the user is then asked again next time.
void StoreDoNotAskAgain();

}  // namespace orn::prefs
