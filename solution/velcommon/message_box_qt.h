// The message box of the message-box component, drawn with Qt widgets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "solution/velcommon/message_box_style.h"

namespace orn::solution {

// Shows the box modally over the program's active window and answers the
// result of the button pressed; nothing when the program has no widget
// application to show it in.
std::optional<int32_t> ShowMessageBox(const MessageBoxSpec& spec, const std::string& title, const std::string& text);

}  // namespace orn::solution
