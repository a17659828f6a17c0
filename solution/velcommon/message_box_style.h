// What a message-box style number asks for, as the system reads it: the
// buttons in the low four bits, the icon in the next four.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orn::solution {

enum class MessageBoxIcon { None, Stop, Question, Warning, Information };

struct MessageBoxButton {
  int32_t result;  // the system's answer for the button (1 OK, 2 Cancel, ...)
  std::string label;
};

struct MessageBoxSpec {
  MessageBoxIcon icon = MessageBoxIcon::None;
  std::vector<MessageBoxButton> buttons;  // left to right
  int32_t escape_result = 1;              // what Esc or the close box answers
};

// The box for the style; a non-empty first_label replaces the first button's
// label. Unknown button sets give an OK button.
MessageBoxSpec MessageBoxSpecFor(int32_t style, std::string_view first_label);

}  // namespace orn::solution
