/*
 * Round-trips viewer messages through EncodeViewerMessage and DecodeViewerMessage and checks that
 * malformed packets decode to nothing. It checks that only a person's own link or form in the main
 * frame counts as started by a person, and that a navigation's origin survives the channel. It
 * also checks how the desktop's color preference and palette choose a scheme and its command-line
 * options.
 */
#include "msgdesk/shell/viewer_protocol.h"

#include <gtest/gtest.h>

#include <string>

namespace orn::shell {
namespace {

TEST(ViewerProtocolTest, MessagesSurviveTheTrip) {
  // Fields are carried as given, including empty fields, percent escapes, non-ASCII bytes and
  // negative numbers.
  const ViewerMessage messages[] = {
      {ViewerVerb::Look, {"Message Center", "PLMR1"}},
      {ViewerVerb::Place, {"-10", "20", "645", "228", "645", "228", "0"}},
      {ViewerVerb::Load, {"file:///tmp/a%20b/messages.html?x=1&y=\xC3\xBC"}},
      {ViewerVerb::Navigate, {"", "link", "main", "person"}},
      {ViewerVerb::Close, {}},
      {ViewerVerb::Loaded, {"1", "file:///x"}},
  };
  for (const ViewerMessage& message : messages) {
    std::optional<ViewerMessage> decoded = DecodeViewerMessage(EncodeViewerMessage(message));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->verb, message.verb);
    EXPECT_EQ(decoded->fields, message.fields);
  }
  // Number(i) accepts only a whole field that fits in an int. "x", "", 2147483648 (one past the
  // int limit), "7 " with a trailing blank, and an index past the last field all give nothing.
  ViewerMessage place{ViewerVerb::Place, {"-10", "20", "x", "", "2147483648", "7 ", "1"}};
  EXPECT_EQ(place.Number(0), -10);
  EXPECT_EQ(place.Number(1), 20);
  for (size_t bad : {2u, 3u, 4u, 5u, 9u}) EXPECT_FALSE(place.Number(bad)) << bad;
}

TEST(ViewerProtocolTest, MalformedPacketsAreDropped) {
  using namespace std::string_literals;
  // These are an empty packet and packets with a verb not known as written, or with the wrong
  // number of fields for their verb. "\000" is written in full so the digit after it is not read
  // into the octal escape.
  for (const std::string& packet : {""s, "navigate"s, "navigate\0a"s, "navigate\0a\0b"s, "close\0x"s, "launch\0x"s,
                                    "Show"s, "moved\0001\0002\0003"s}) {
    EXPECT_FALSE(DecodeViewerMessage(packet)) << packet;
  }
}

// Only a link or form of the page itself that the person activated runs a
// command; what the browser calls a clicked link may be a script's doing.
TEST(NavigationOriginTest, OnlyThePersonsOwnLinksAndFormsStartCommands) {
  const struct {
    NavigationOrigin origin;
    bool started_by_person;
  } cases[] = {
      {{NavigationKind::Link, true, true}, true},
      {{NavigationKind::Form, true, true}, true},
      {{NavigationKind::Link, true, false}, false},   // a script setting the address
      {{NavigationKind::Form, true, false}, false},   // a script submitting a form
      {{NavigationKind::Link, false, true}, false},   // inside a frame
      {{NavigationKind::Redirect, true, true}, false},  // a refresh or replace after a click
      {{NavigationKind::Reload, true, true}, false},
      {{NavigationKind::BackForward, true, true}, false},
      {{NavigationKind::Typed, true, true}, false},
      {{NavigationKind::Other, true, true}, false},
  };
  for (const auto& c : cases) {
    const NavigationOrigin& origin = c.origin;
    // The trace names each case by its kind word, frame and actor, the same words the Navigate
    // fields carry.
    SCOPED_TRACE(std::string(KindWord(origin.kind)) + (origin.main_frame ? " main" : " sub") +
                 (origin.activated_by_person ? " person" : " page"));
    EXPECT_EQ(StartedByPerson(origin), c.started_by_person);
    // The channel carries the origin whole.
    std::optional<ViewerMessage> message =
        DecodeViewerMessage(EncodeViewerMessage(NavigateMessage("launch:x", origin)));
    ASSERT_TRUE(message);
    std::optional<NavigationOrigin> carried = OriginOf(*message);
    ASSERT_TRUE(carried);
    EXPECT_EQ(carried->kind, origin.kind);
    EXPECT_EQ(carried->main_frame, origin.main_frame);
    EXPECT_EQ(carried->activated_by_person, origin.activated_by_person);
  }
  // A Navigate message whose kind or actor word is not one OriginOf knows yields no origin.
  EXPECT_FALSE(OriginOf({ViewerVerb::Navigate, {"launch:x", "clicked", "main", "person"}}));
  EXPECT_FALSE(OriginOf({ViewerVerb::Navigate, {"launch:x", "link", "main", "yes"}}));
}

}  // namespace
}  // namespace orn::shell

namespace orn::shell {
namespace {

// The desktop's stated preference wins; without one, its palette decides.
TEST(ColorSchemeTest, PreferenceThenPaletteAndTheViewersOption) {
  const struct {
    std::optional<uint32_t> preferred;
    bool palette_dark;
    ColorScheme scheme;
  } cases[] = {{1u, false, ColorScheme::Dark},           {2u, true, ColorScheme::Light},
               {0u, true, ColorScheme::Dark},            {0u, false, ColorScheme::Light},
               {std::nullopt, true, ColorScheme::Dark}, {7u, false, ColorScheme::Light}};
  for (const auto& c : cases) {
    EXPECT_EQ(ChooseColorScheme(c.preferred, c.palette_dark), c.scheme) << c.preferred.value_or(99);
  }
  for (ColorScheme scheme : {ColorScheme::Light, ColorScheme::Dark}) {
    EXPECT_EQ(ParseColorSchemeOption(ColorSchemeOption(scheme)), scheme);
  }
  EXPECT_EQ(ColorSchemeOption(ColorScheme::Dark), "--color-scheme=dark");
  EXPECT_FALSE(ParseColorSchemeOption("--color-scheme=blue"));
  EXPECT_FALSE(ParseColorSchemeOption("--channel"));
  // The browser switch numbers dark as 0 and light as 1.
  EXPECT_EQ(BrowserColorSchemeSwitch(ColorScheme::Dark), "--blink-settings=preferredColorScheme=0");
  EXPECT_EQ(BrowserColorSchemeSwitch(ColorScheme::Light), "--blink-settings=preferredColorScheme=1");
}

}  // namespace
}  // namespace orn::shell
