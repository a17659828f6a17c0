/*
 * Reads a message-box style number into a MessageBoxSpec. The low four bits pick the button set
 * and the next four pick the icon. The Esc answer then comes from the chosen buttons: Cancel when
 * the set has it, otherwise the last button.
 */
#include "solution/velcommon/message_box_style.h"

namespace orn::solution {
namespace {

// These values match the result numbers described for MessageBoxButton.
constexpr int32_t kOk = 1, kCancel = 2, kAbort = 3, kRetry = 4, kIgnore = 5, kYes = 6, kNo = 7;

// Set 0 and every number not listed here give a single OK button, so the list is never empty.
std::vector<MessageBoxButton> ButtonsOf(int32_t set) {
  switch (set) {
    case 1: return {{kOk, "OK"}, {kCancel, "Cancel"}};
    case 2: return {{kAbort, "Abort"}, {kRetry, "Retry"}, {kIgnore, "Ignore"}};
    case 3: return {{kYes, "Yes"}, {kNo, "No"}, {kCancel, "Cancel"}};
    case 4: return {{kYes, "Yes"}, {kNo, "No"}};
    case 5: return {{kRetry, "Retry"}, {kCancel, "Cancel"}};
    default: return {{kOk, "OK"}};
  }
}

// Only these exact values map to an icon. For example, 0x50 gives None.
MessageBoxIcon IconOf(int32_t bits) {
  switch (bits) {
    case 0x10: return MessageBoxIcon::Stop;
    case 0x20: return MessageBoxIcon::Question;
    case 0x30: return MessageBoxIcon::Warning;
    case 0x40: return MessageBoxIcon::Information;
    default: return MessageBoxIcon::None;
  }
}

}  // namespace

MessageBoxSpec MessageBoxSpecFor(int32_t style, std::string_view first_label) {
  MessageBoxSpec spec;
  // For example, style 0x23 gives icon bits 0x20 (Question) and set 3 (Yes, No, Cancel), with
  // escape 2.
  spec.icon = IconOf(style & 0xF0);
  spec.buttons = ButtonsOf(style & 0x0F);
  // front() is valid because every button set has at least one button.
  if (!first_label.empty()) spec.buttons.front().label = std::string(first_label);
  // Esc answers Cancel where there is one; a box without it answers its
  // last button (OK alone, No, Ignore).
  spec.escape_result = spec.buttons.back().result;
  for (const MessageBoxButton& button : spec.buttons) {
    if (button.result == kCancel) spec.escape_result = kCancel;
  }
  return spec;
}

}  // namespace orn::solution
