/*
 * Writes plain text so that desktop services which read markup or mnemonics show it as it stands.
 */
#include "platform/desktop/desktop_text.h"

namespace orn::platform {

std::string EscapeMarkup(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    switch (c) {
      // Only these three characters are replaced; quotes pass unchanged. Example: a<b&c becomes
      // a&lt;b&amp;c.
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string MenuEntryLabel(const std::string& label) {
  std::string written;
  written.reserve(label.size());
  for (char c : label) {
    written += c;
    // Example: "Save_As" becomes "Save__As".
    if (c == '_') written += '_';
  }
  return written;
}

}  // namespace orn::platform
