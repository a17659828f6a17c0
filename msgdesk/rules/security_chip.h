// The security chip test of the local rules: the file "c:\tcpachip.log",
// left by the chip's setup, says "Present=TRUE" when a chip is there.
#pragma once

#include <string_view>

namespace orn::rules {

inline constexpr const char* kSecurityChipLog = "c:\\tcpachip.log";

// Whether the text reports a chip: after "Present" and the next "=" (or,
// when either is missing, at the start of the text), the next four
// characters are "TRUE" in any case. Blanks count as characters.
bool ReportsSecurityChip(std::string_view text);

// Reads the first 256 bytes of the log; false when it cannot be opened.
bool SecurityChipPresent();

}  // namespace orn::rules
