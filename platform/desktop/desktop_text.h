// Plain texts as the desktop's services read them: where a service reads
// markup (a notification's body, a tray item's tip) or marks mnemonics (a
// menu entry's label), a text is written so that it shows as it stands.
#pragma once

#include <string>

namespace orn::platform {

// "&", "<" and ">" written as entities.
std::string EscapeMarkup(const std::string& text);
// Every "_" (which marks a mnemonic) doubled.
std::string MenuEntryLabel(const std::string& label);

}  // namespace orn::platform
