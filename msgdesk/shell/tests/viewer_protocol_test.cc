#include "msgdesk/shell/viewer_protocol.h"

#include <gtest/gtest.h>

#include <string>

namespace orn::shell {
namespace {

TEST(ViewerProtocolTest, MessagesSurviveTheTrip) {
  const ViewerMessage messages[] = {
      {ViewerVerb::Look, {"Message Center", "PLMR1"}},
      {ViewerVerb::Place, {"-10", "20", "645", "228", "645", "228", "0"}},
      {ViewerVerb::Load, {"file:///tmp/a%20b/messages.html?x=1&y=\xC3\xBC"}},
      {ViewerVerb::Navigate, {""}},
      {ViewerVerb::Close, {}},
      {ViewerVerb::Loaded, {"1", "file:///x"}},
  };
  for (const ViewerMessage& message : messages) {
    std::optional<ViewerMessage> decoded = DecodeViewerMessage(EncodeViewerMessage(message));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->verb, message.verb);
    EXPECT_EQ(decoded->fields, message.fields);
  }
  ViewerMessage place{ViewerVerb::Place, {"-10", "20", "x", "", "2147483648", "7 ", "1"}};
  EXPECT_EQ(place.Number(0), -10);
  EXPECT_EQ(place.Number(1), 20);
  for (size_t bad : {2u, 3u, 4u, 5u, 9u}) EXPECT_FALSE(place.Number(bad)) << bad;
}

TEST(ViewerProtocolTest, MalformedPacketsAreDropped) {
  using namespace std::string_literals;
  for (const std::string& packet : {""s, "navigate"s, "navigate\0a\0b"s, "close\0x"s, "launch\0x"s, "Show"s,
                                    "moved\0001\0002\0003"s}) {
    EXPECT_FALSE(DecodeViewerMessage(packet)) << packet;
  }
}

}  // namespace
}  // namespace orn::shell
