/*
 * Tests the velCommon helpers. Table cases check how ValidateMachineType answers for type matches
 * and bad documents. Fetching is tried against a loopback server with a route that exists and one
 * that does not. Style numbers are checked for the icon, buttons, labels and Esc answer they give.
 */
#include <gtest/gtest.h>

#include "platform/testing/loopback_server.h"
#include "platform/testing/sandbox.h"
#include "solution/velcommon/message_box_style.h"
#include "solution/velcommon/mtm_list.h"

namespace orn::solution {
namespace {

TEST(MtmListTest, TheMachineTypeDecidesTheAnswer) {
  const char* list = "<mtmlist><mt>2373</mt><mt> 8143ABC </mt></mtmlist>";
  struct Case {
    const char* document;
    const char* machine_type;
    int32_t answer;
  };
  // "2373abc" is listed because only its first four characters count. The empty type is not
  // listed. A wrong root and text that is not XML are both unavailable.
  const Case cases[] = {
      {list, "2373", kMachineListed},       {list, "8143", kMachineListed},
      {list, "2373abc", kMachineListed},    {list, "9999", kMachineNotListed},
      {list, "", kMachineNotListed},        {"<other><mt>2373</mt></other>", "2373", kListUnavailable},
      {"not xml", "2373", kListUnavailable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.document) + " / " + c.machine_type);
    EXPECT_EQ(ValidateMachineType(c.document, c.machine_type), c.answer);
  }
}

TEST(MtmListTest, TheListIsFetchedFromItsUrl) {
  orn::testing::Sandbox sandbox;
  orn::testing::LoopbackServer server;
  server.routes().Get("/vel_mtm_all.xml", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("<mtmlist><mt>2373</mt></mtmlist>", "text/xml");
  });
  server.Start();
  EXPECT_EQ(FetchAndValidateMachineType(server.Url("/vel_mtm_all.xml"), "2373"), kMachineListed);
  // The route is not served, so either the download fails or the body is not a list; both give
  // kListUnavailable.
  EXPECT_EQ(FetchAndValidateMachineType(server.Url("/missing.xml"), "2373"), kListUnavailable);
}

TEST(MessageBoxStyleTest, StyleBitsGiveButtonsIconAndEscape) {
  // 48 is 0x30: Warning icon, button set 0 (OK alone), and Esc answers 1.
  MessageBoxSpec error = MessageBoxSpecFor(48, "OK");
  EXPECT_EQ(error.icon, MessageBoxIcon::Warning);
  ASSERT_EQ(error.buttons.size(), 1u);
  EXPECT_EQ(error.escape_result, 1);

  // Style 0 gives the OK set, and a non-empty label replaces that button's label.
  MessageBoxSpec plain = MessageBoxSpecFor(0, "Weiter");
  EXPECT_EQ(plain.icon, MessageBoxIcon::None);
  EXPECT_EQ(plain.buttons.front().label, "Weiter");

  MessageBoxSpec question = MessageBoxSpecFor(0x23, "");
  EXPECT_EQ(question.icon, MessageBoxIcon::Question);
  ASSERT_EQ(question.buttons.size(), 3u);
  EXPECT_EQ(question.buttons[0].label, "Yes");
  EXPECT_EQ(question.escape_result, 2);
  // Style 4 is Yes and No with no Cancel, so Esc answers the last button, No (7).
  EXPECT_EQ(MessageBoxSpecFor(4, "").escape_result, 7);
}

}  // namespace
}  // namespace orn::solution
