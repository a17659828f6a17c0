/*
 * Decides whether a stopped navigation may run a page command, and turns navigation kinds into the
 * viewer channel's words and back, both conversions walking the same table of seven kind and word
 * pairs.
 */
#include "msgdesk/shell/navigation_origin.h"

#include <array>
#include <utility>

namespace orn::shell {
namespace {

constexpr std::array<std::pair<NavigationKind, std::string_view>, 7> kKindWords = {{
    {NavigationKind::Link, "link"},
    {NavigationKind::Typed, "typed"},
    {NavigationKind::Form, "form"},
    {NavigationKind::BackForward, "history"},
    {NavigationKind::Reload, "reload"},
    {NavigationKind::Redirect, "redirect"},
    {NavigationKind::Other, "other"},
}};

}  // namespace

bool StartedByPerson(const NavigationOrigin& origin) {
  // Link or Form alone is not enough, since a script setting the address also reports Link; the
  // main frame and the person's own activation must both hold as well.
  const bool page_command = origin.kind == NavigationKind::Link || origin.kind == NavigationKind::Form;
  return page_command && origin.main_frame && origin.activated_by_person;
}

std::string_view KindWord(NavigationKind kind) {
  for (const auto& [known, word] : kKindWords) {
    if (known == kind) return word;
  }
  return "other";
}

std::optional<NavigationKind> KindFromWord(std::string_view word) {
  for (const auto& [kind, known] : kKindWords) {
    if (known == word) return kind;
  }
  return std::nullopt;
}

}  // namespace orn::shell
