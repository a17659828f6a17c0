// Whose messages the page shows: "this", "all" or one machine type of the
// machine profile, kept as "otherMTMandOS" in section [ORN] of messages.ini.
// The page's "messages for" list writes it; the page reads it when it is
// made.
#pragma once

#include <string>

namespace orn::store {

// The key of messages.ini that holds the machine selection.
inline constexpr const char* kMachineSelectionKey = "otherMTMandOS";

// The selection in the messages.ini at that path, read into a 128-byte
// buffer (a longer value is cut short); empty when there is none.
std::string ReadMachineSelection(const std::string& messages_ini);
// False when the file cannot be written.
[[nodiscard]] bool WriteMachineSelection(const std::string& messages_ini, const std::string& selection);

}  // namespace orn::store
