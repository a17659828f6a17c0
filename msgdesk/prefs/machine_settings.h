// The two machine-wide settings that travel with the machine profile, in
// HKEY_LOCAL_MACHINE "SOFTWARE\ORN\Messaging": the message language code
// "LangCode" and the switch "ByPassInvora" that leaves this machine's own
// system out of the engine's request. The other-systems dialog carries them
// in hidden controls and writes back what it read.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace orn::prefs {

inline constexpr const char* kMessagingKey = "SOFTWARE\\ORN\\Messaging";
inline constexpr const char* kLangCodeValue = "LangCode";
inline constexpr const char* kByPassValue = "ByPassInvora";

// The names of the language list, in the order they are added (the list
// shows them sorted).
inline constexpr std::array<const char*, 8> kLanguageNames = {
    "English", "Spanish", "German", "French", "Italian", "Japanese", "Portugese", "Chinese (Simplified)"};

// The code written for a list name (names compared without regard to case);
// nothing for a name without one ("Chinese (Simplified)", or unknown).
std::optional<std::string> LanguageCodeForName(std::string_view name);

// What a stored code shows at open: whether it ticks the language box, and
// the name whose entry it selects (by prefix; it may match no entry, as
// "FI" and "SC" do). Codes are compared exactly.
struct LanguageChoice {
  bool ticked = false;
  std::string name;  // empty: select nothing
};
LanguageChoice LanguageChoiceForCode(std::string_view code);

// The hidden controls' values.
struct MachineSettings {
  bool bypass = false;                  // ByPassInvora reads as 1
  std::optional<std::string> lang_code;  // LangCode when it reads (128-byte buffer)
};
MachineSettings ReadMachineSettings();

// Writes what OK writes: with the box ticked and a selected name that has a
// code, LangCode is set (creating the key); ticked without a code leaves it
// unchanged; unticked deletes it. ByPassInvora is set to 1 or 0 when the
// key opens for writing. Registry failures are ignored.
void WriteLanguage(bool ticked, std::string_view selected_name);
void WriteBypass(bool bypass);

}  // namespace orn::prefs
