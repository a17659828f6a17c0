/*
 * Decides whether the chip log reports a security chip. It reads the log's first 256 bytes and
 * checks for "TRUE" after the "=" that follows "Present".
 */
#include "msgdesk/rules/security_chip.h"

#include <optional>
#include <string>

#include "msgdesk/rules/text_file.h"
#include "platform/folders.h"
#include "platform/text.h"

namespace orn::rules {
namespace {

constexpr size_t kChipLogBytes = 256;

}  // namespace

bool ReportsSecurityChip(std::string_view text) {
  const size_t present = text.find("Present");
  if (present != std::string_view::npos) {
    const size_t equals = text.find('=', present);
    if (equals != std::string_view::npos) text.remove_prefix(equals + 1);
  }
  // substr shortens at the end of the text, so a short text simply fails to match. "Present =
  // true" compares " tru" and fails.
  return platform::EqualsIgnoringCase(text.substr(0, 4), "TRUE");
}

bool SecurityChipPresent() {
  std::optional<std::string> text =
      ReadTextStart(platform::NativePath(kSecurityChipLog), kChipLogBytes);
  return text && ReportsSecurityChip(*text);
}

}  // namespace orn::rules
