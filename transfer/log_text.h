// Outside text (ids, addresses, names, error texts from servers and
// packages) as it goes into a log line: control characters are written as
// escapes, so such text can never end a line or forge one.
#pragma once

#include <string>
#include <string_view>

namespace orn::transfer {

// The text with CR, LF and tab as "\r", "\n" and "\t", other C0 controls and
// DEL as "\xNN", and C1 controls in UTF-8 (U+0080 to U+009F) as "\u00NN".
// Everything else is kept byte for byte.
std::string LogText(std::string_view text);

}  // namespace orn::transfer
