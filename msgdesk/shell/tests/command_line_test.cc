/*
 * Tests the app's command-line helpers. ParseCommandLine accepts the whole text as exactly one
 * switch name, in any case, with at most one leading '/', '-' or '\\' and no blanks; it keeps any
 * other non-empty text as unknown. JoinArguments rebuilds the line with single blanks, which is
 * why two switches together parse as none. InformationText answers only the exact "--help" and
 * "--version" lines.
 */
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "msgdesk/shell/message_center_app.h"

namespace orn::shell {
namespace {

TEST(CommandLineTest, WholeTextIsOneSwitch) {
  struct Case {
    std::string_view text;
    bool view, exit, popnow;
  };
  const Case cases[] = {
      {"view", true, false, false},
      {"/VIEW", true, false, false},
      {"-View", true, false, false},
      {"\\view", true, false, false},
      {"popnow", false, false, true},
      {"/PopNow", false, false, true},
      {"-exit", false, true, false},
      {"EXIT", false, true, false},
      {"", false, false, false},
      {"/view ", false, false, false},        // trailing blank
      {" /view", false, false, false},        // leading blank
      {"/view /popnow", false, false, false}, // two switches
      {"//view", false, false, false},        // two leaders
      {"+view", false, false, false},         // not a leader
      {"/", false, false, false},
      {"views", false, false, false},
      {"vie", false, false, false},
  };
  for (const Case& c : cases) {
    const CommandLine line = ParseCommandLine(c.text);
    EXPECT_EQ(line.switches.view, c.view) << '"' << c.text << '"';
    EXPECT_EQ(line.switches.exit, c.exit) << '"' << c.text << '"';
    EXPECT_EQ(line.switches.popnow, c.popnow) << '"' << c.text << '"';
    // Unknown text is kept for the warning; no text or a switch is not unknown.
    const bool unknown = !c.text.empty() && !(c.view || c.exit || c.popnow);
    EXPECT_EQ(line.unknown, unknown ? std::string(c.text) : "") << '"' << c.text << '"';
  }
}

TEST(CommandLineTest, ArgumentsJoinWithSingleBlanks) {
  const std::vector<std::string_view> none;
  EXPECT_EQ(JoinArguments(none), "");
  const std::vector<std::string_view> two = {"/view", "/popnow"};
  EXPECT_EQ(JoinArguments(two), "/view /popnow");
  const std::vector<std::string_view> with_empty = {"/view", ""};
  EXPECT_EQ(JoinArguments(with_empty), "/view ");
  // The joined "/view /popnow" is one text holding two switches, which the whole-text rule
  // rejects, so no switch is set.
  EXPECT_FALSE(ParseCommandLine(JoinArguments(two)).switches.any());
}

TEST(CommandLineTest, InstanceNameIsBaseNameAndSuffix) {
  // Only the last path part is used. The ".EXE" ending is dropped, while ".desk" in "msg.desk"
  // stays, then "ORN1.0" is appended.
  EXPECT_EQ(InstanceName("/opt/orn/bin/msgdesk"), "msgdeskORN1.0");
  EXPECT_EQ(InstanceName("C:/Program Files/ORN/msgdesk.EXE"), "msgdeskORN1.0");
  EXPECT_EQ(InstanceName("msg.desk"), "msg.deskORN1.0");
}

TEST(CommandLineTest, HelpAndVersionPrintAndEnd) {
  EXPECT_EQ(InformationText("--version", "1.0.0.4"), "msgdesk 1.0.0.4\n");
  const std::optional<std::string> help = InformationText("--help", "1.0.0.4");
  ASSERT_TRUE(help);
  // rfind with position 0 only matches at the start, so this checks that the help text begins with
  // the usage line.
  EXPECT_EQ(help->rfind("usage: msgdesk [popnow | view | exit]\n", 0), 0u);
  // Only the whole line: everything else keeps the switch rules.
  for (std::string_view other : {"-help", "/help", "--help view", "--HELP", "view", ""}) {
    // Near misses such as "--HELP" or "--help view" return nothing and are left to the switch
    // parser.
    EXPECT_FALSE(InformationText(other, "1")) << other;
  }
}

}  // namespace
}  // namespace orn::shell
