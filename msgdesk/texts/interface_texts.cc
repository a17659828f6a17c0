/*
 * Holds the 63 interface texts by their position in kInterfaceTextNames. Load fills every position
 * from the Text key under the local machine, and it also reads the language. Get and Set find a
 * text by exact, case-sensitive name.
 */
#include "msgdesk/texts/interface_texts.h"

#include "platform/setting_reads.h"

namespace orn::texts {

// Positions follow this order, and "lengtherror" sits at both 25 and 61.
const std::array<const char*, kInterfaceTextCount> kInterfaceTextNames = {
    "Title",         "Add",           "All",          "Delete",          "Help",
    "MachineSelect", "Remove",        "Select All",   "Preferences",     "SettingsHideBubble",
    "SyncText",      "This",          "NewMessageTip", "View",           "OK",
    "MessagesFor",   "Advanced",      "OtherSystems", "OSAvail",         "OSSel",
    "Already",       "NoSelError",    "privacytext",  "PrivacyTitle",    "abouttext",
    "lengtherror",   "entermachine",  "new",          "NewMessageTitle", "Exit",
    "ExitTitle",     "Admin",         "Empty",        "MenuExit",        "Cancel",
    "ThisMachineOnly", "AdvMessPref", "AskText",      "MesgType",        "Fixes",
    "Alerts",        "Major",         "Normal",       "Informational",   "GETINFO",
    "HINTS",         "UPGRADES",      "NEWINFO",      "Check",           "1Day",
    "1Week",         "2Weeks",        "4Weeks",       "ChooseOS",        "GETNOW",
    "StatusInit",    "StatusResponse", "ADVTOP",      "MSGIMP",          "SORTBY",
    "OSERR",         "lengtherror",   "PrefTitle",
};

// Uses the same 1028-byte buffer as the texts, so a value reads empty exactly when a text of that
// length would.
std::string ReadStringSetting(std::string_view key_path, std::string_view value_name) {
  return platform::StringSetting(platform::Hive::LocalMachine, key_path, value_name, kStringSettingBuffer);
}

InterfaceTexts InterfaceTexts::Load() {
  InterfaceTexts texts;
  const platform::RegistryKey key = platform::OpenSettingsKey(platform::Hive::LocalMachine, kTextKey);
  for (size_t i = 0; i < kInterfaceTextCount; ++i) {
    // When the key is missing, every text and the language stay empty.
    texts.texts_[i] = key.StringOr(kInterfaceTextNames[i], kStringSettingBuffer);
  }
  texts.language_ = key.StringOr(kTextLanguageName, kStringSettingBuffer);
  return texts;
}

// The first match wins, so Get("lengtherror") returns position 25. An unknown name returns a
// static empty string, which keeps the returned reference valid.
const std::string& InterfaceTexts::Get(std::string_view name) const {
  static const std::string kEmpty;
  for (size_t i = 0; i < kInterfaceTextCount; ++i) {
    if (name == kInterfaceTextNames[i]) return texts_[i];
  }
  return kEmpty;
}

// Every match is written, so Set("lengtherror", x) fills both 25 and 61; text is copied rather
// than moved because it may be needed twice.
void InterfaceTexts::Set(std::string_view name, std::string text) {
  for (size_t i = 0; i < kInterfaceTextCount; ++i) {
    if (name == kInterfaceTextNames[i]) texts_[i] = text;
  }
}

}  // namespace orn::texts
