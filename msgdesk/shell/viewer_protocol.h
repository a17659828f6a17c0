// The private channel between msgdesk and its viewer program (the window's
// body on screen, with the browser). msgdesk owns the window's state and
// decides every navigation; the viewer draws and reports. One message per
// channel packet: a verb, then its fields, separated by NUL bytes (no field
// can hold one: addresses and texts are C strings).
//
// msgdesk -> viewer
//   look <caption> <icon name>        caption and icon ("PLMR1")
//   place <x> <y> <w> <h> <min w> <min h> <positioned 0|1>
//   show                              show, raise, activate, focus the browser
//   load <address>                    load this address (the page, or one the
//                                     navigation filter allowed)
//   reload                            reload the current page
//   quit                              end (the window hides)
// viewer -> msgdesk
//   ready                             the window exists
//   navigate <address> <kind> <main|sub> <person|page>
//                                     a navigation the viewer stopped: its kind
//                                     as the browser tells it, its frame, and
//                                     whether the person activated that link
//                                     or form (navigation_origin.h); msgdesk
//                                     runs the navigation filter on those the
//                                     person started
//   loaded <0|1> <address>            a load finished (1: with success)
//   moved <x> <y> <w> <h>             the window's place changed
//   close                             the user closed the window
//   menu                              the user asked for the window's menu
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "msgdesk/shell/navigation_origin.h"

namespace orn::shell {

enum class ViewerVerb {
  // to the viewer
  Look,
  Place,
  Show,
  Load,
  Reload,
  Quit,
  // from the viewer
  Ready,
  Navigate,
  Loaded,
  Moved,
  Close,
  Menu,
};

struct ViewerMessage {
  ViewerVerb verb;
  std::vector<std::string> fields;

  // The field at index as a whole decimal number (optionally negative).
  std::optional<int> Number(size_t index) const;
};

// The "navigate" message for a stopped navigation, and its origin back
// (nothing when a field is not one the viewer sends).
ViewerMessage NavigateMessage(const std::string& address, const NavigationOrigin& origin);
std::optional<NavigationOrigin> OriginOf(const ViewerMessage& navigate);

std::string EncodeViewerMessage(const ViewerMessage& message);
// Nothing for an unknown verb or a wrong number of fields.
std::optional<ViewerMessage> DecodeViewerMessage(std::string_view packet);

// The viewer program beside msgdesk, started as
// "msgdesk-viewer --channel --color-scheme=light|dark".
inline constexpr const char* kViewerProgramName = "msgdesk-viewer";
inline constexpr const char* kChannelOption = "--channel";

// The page's colours: the desktop's colour scheme where the desktop says
// which it prefers (the settings portal's "color-scheme": 1 dark, 2 light,
// 0 or nothing no preference), else what the desktop's palette shows.
enum class ColorScheme { Light, Dark };
ColorScheme ChooseColorScheme(std::optional<uint32_t> preferred, bool palette_dark);
// The viewer's option for the scheme, and back (nothing for anything else).
std::string ColorSchemeOption(ColorScheme scheme);
std::optional<ColorScheme> ParseColorSchemeOption(std::string_view option);
// The browser engine's switch that makes pages see the scheme as the
// preferred one (prefers-color-scheme).
std::string BrowserColorSchemeSwitch(ColorScheme scheme);

}  // namespace orn::shell
