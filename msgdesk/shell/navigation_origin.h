// How a navigation that the viewer stopped was started, and which of them
// may carry out a page command.
//
// The browser tells a navigation's kind and whether it is the page's own
// frame, but a script's navigation looks like a clicked link to it. So the
// viewer also watches the person's own input on the page (in a script world
// the page cannot reach, where only events the person made are trusted) and
// tells whether the person activated a link or form control whose address
// is the navigation's. Commands (LAUNCH, the page's forms, web links) run
// only for those: never for script, redirects, reloads, frames, history or
// form posts that the person did not make.
#pragma once

#include <optional>
#include <string_view>

namespace orn::shell {

enum class NavigationKind {
  Link,         // a link, or a script setting the address (the browser cannot tell)
  Typed,        // an address given to the browser itself
  Form,         // a form submission, by the person or by a script
  BackForward,  // the history
  Reload,
  Redirect,     // a server's or the page's own redirect (refresh, replace)
  Other,
};

struct NavigationOrigin {
  NavigationKind kind = NavigationKind::Other;
  bool main_frame = false;
  // The person activated a link or a form control on the page (a click,
  // Enter, a choice in a list) whose address is this navigation's.
  bool activated_by_person = false;
};

// Whether the person started the navigation by activating a link or
// submitting a form of the page itself.
bool StartedByPerson(const NavigationOrigin& origin);

// The kind as the viewer channel spells it ("link", "form", ...), and back.
std::string_view KindWord(NavigationKind kind);
std::optional<NavigationKind> KindFromWord(std::string_view word);

}  // namespace orn::shell
