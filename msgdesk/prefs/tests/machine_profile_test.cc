/*
 * Tests MachineProfile's file format and editing. Save writes one line of XML with escaped names,
 * and Load must read it back to an equal profile. Load must accept hand formatting and answer an
 * empty profile for a missing, malformed or wrongly rooted file. Add and Remove must keep one
 * entry per exact name, and the last machine type removed takes its entry with it.
 */
#include "msgdesk/prefs/machine_profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "msgdesk/prefs/tests/printers.h"
#include "platform/files.h"
#include "platform/testing/sandbox.h"

namespace orn::prefs {
namespace {

// The result of ReadWholeFile is not checked; a failed read shows up when the text is compared
// with the expected XML.
std::string ReadText(const std::string& path) {
  std::string text;
  platform::ReadWholeFile(path, &text);
  return text;
}

// Binary mode writes the text unchanged, with no newline translation, so the hand-formatted case
// keeps its bytes.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Builds a profile through AddEntry in the order given, which is the order the expected XML lists
// the systems.
MachineProfile Profile(std::vector<OsEntry> entries) {
  MachineProfile profile;
  for (OsEntry& entry : entries) profile.AddEntry(std::move(entry));
  return profile;
}

TEST(MachineProfileTest, WritesOneLineInTheExactShapeAndReadsItBack) {
  struct Case {
    const char* what;
    MachineProfile profile;
    const char* xml;
  };
  // The expected XML has no declaration or whitespace, quotes names with double quotes, escapes
  // the four characters &, <, " and >, and keeps non-ASCII text as it is.
  const Case cases[] = {
      {"empty", Profile({}), "<profile></profile>"},
      {"two systems", Profile({{"Windows XP", {"2373", "8183"}}, {"Debian GNU/Linux 12 (bookworm)", {"2373"}}}),
       "<profile><os name=\"Windows XP\"><mt>2373</mt><mt>8183</mt></os>"
       "<os name=\"Debian GNU/Linux 12 (bookworm)\"><mt>2373</mt></os></profile>"},
      {"no machine types", Profile({{"Windows 2000", {}}}), "<profile><os name=\"Windows 2000\"></os></profile>"},
      {"the four characters", Profile({{"A&B <\"x\">", {"1234"}}}),
       "<profile><os name=\"A&amp;B &lt;&quot;x&quot;&gt;\"><mt>1234</mt></os></profile>"},
      {"beyond ASCII", Profile({{"Système", {"0001"}}}), "<profile><os name=\"Système\"><mt>0001</mt></os></profile>"},
  };
  // A single file is reused by every case, so each Save must replace the previous content rather
  // than add to it.
  testing::Sandbox sandbox;
  const std::string path = sandbox.Path("profile.xml");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.profile.Save(path));
    EXPECT_EQ(ReadText(path), c.xml);
    // The profile loaded from what was just saved must compare equal to the one saved.
    EXPECT_EQ(MachineProfile::Load(path), c.profile);
  }
}

TEST(MachineProfileTest, ReadsWhatOthersWroteAndIgnoresWhatIsNotAProfile) {
  struct Case {
    const char* what;
    const char* file;  // nullptr: no file
    MachineProfile expected;
  };
  // Any file that is unreadable or has a foreign root loads as an empty profile instead of
  // failing. A self-closing os element with an empty name still becomes an entry with no machine
  // types.
  const Case cases[] = {
      {"missing", nullptr, Profile({})},
      {"malformed", "<profile><os name=\"x\">", Profile({})},
      {"another root", "<machines><os name=\"x\"><mt>1234</mt></os></machines>", Profile({})},
      // Indentation and comments are not machine types; any child element is.
      {"hand formatted",
       "<?xml version=\"1.0\"?>\n<profile>\n  <os name=\"Windows XP\">\n    <!-- office -->\n    <mt>2373</mt>\n"
       "    <type>12ab</type>\n  </os>\n  <os name=\"\"/>\n</profile>\n",
       Profile({{"Windows XP", {"2373", "12ab"}}, {"", {}}})},
  };
  testing::Sandbox sandbox;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case writes its own file named after it, so the missing case cannot find a file left by
    // another case.
    const std::string path = sandbox.Path(std::string(c.what) + ".xml");
    if (c.file) WriteText(path, c.file);
    EXPECT_EQ(MachineProfile::Load(path), c.expected);
  }
}

// Save does not create folders: into a missing folder it fails and leaves no folder behind.
TEST(MachineProfileTest, SaveIntoAMissingFolderCreatesNothing) {
  testing::Sandbox sandbox;
  EXPECT_FALSE(Profile({{"Windows XP", {"2373"}}}).Save(sandbox.Path("profile/profile.xml")));
  EXPECT_FALSE(std::filesystem::exists(sandbox.Path("profile")));
}

// Add reports AlreadyThere only for an exact repeat and compares names case-sensitively; Remove
// answers false for an unknown pair.
TEST(MachineProfileTest, AddAndRemoveKeepTheInvariants) {
  MachineProfile profile;
  EXPECT_EQ(profile.Add("XP", "2373"), MachineProfile::AddResult::Added);
  EXPECT_EQ(profile.Add("XP", "8183"), MachineProfile::AddResult::Added);
  EXPECT_EQ(profile.Add("XP", "2373"), MachineProfile::AddResult::AlreadyThere);
  EXPECT_EQ(profile.Add("xp", "2373"), MachineProfile::AddResult::Added);  // names compare exactly
  EXPECT_EQ(profile, Profile({{"XP", {"2373", "8183"}}, {"xp", {"2373"}}}));

  EXPECT_FALSE(profile.Remove("XP", "9999"));
  EXPECT_FALSE(profile.Remove("Xp", "2373"));
  EXPECT_TRUE(profile.Remove("XP", "2373"));
  EXPECT_TRUE(profile.Remove("XP", "8183"));  // the last one takes the entry with it
  EXPECT_EQ(profile, Profile({{"xp", {"2373"}}}));
}

// IsMachineType accepts exactly four decimal digits, leading zeros included. Letters, three or
// five characters, an empty string and padding all fail.
TEST(MachineProfileTest, MachineTypeIsExactlyFourDigits) {
  for (const char* good : {"2373", "0000"}) EXPECT_TRUE(IsMachineType(good)) << good;
  for (const char* bad : {"23a7", "237", "23733", "", " 237"}) EXPECT_FALSE(IsMachineType(bad)) << bad;
}

}  // namespace
}  // namespace orn::prefs
