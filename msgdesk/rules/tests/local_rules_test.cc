/*
 * Tests LocalRules, DaysSinceFirstBoot and SecurityChipPresent in a sandbox, with a fake clock
 * fixed at 10:00 on 6/15/2024. The fixture writes rules into the TBS key, places payload
 * documents, and writes the first-boot file relative to the clock. It builds LocalRules with a
 * verify callback that records each text and answers installed_, and a log that collects lines. A
 * rule counts as released only when its document is in the message folder and gone from the
 * payload folder.
 */
#include "msgdesk/rules/local_rules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "msgdesk/rules/first_boot.h"
#include "msgdesk/rules/security_chip.h"
#include "msgdesk/store/message_document.h"
#include "msgdesk/store/message_preferences.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/profile_file.h"
#include "platform/registry.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/registry_values.h"
#include "platform/testing/sandbox.h"
#include "platform/xml_document.h"

namespace orn::rules {
namespace {

namespace fs = std::filesystem;

// Matches the day length used by DaysSinceFirstBoot.
constexpr std::time_t kDay = 86400;

// An ASSERT in a void helper only leaves the helper, so the calling test goes on after a failed
// write.
void WriteFile(const std::string& path, const std::string& bytes) {
  ASSERT_TRUE(platform::CreateFolders(fs::path(path).parent_path().string()).ok());
  ASSERT_TRUE(platform::WriteFileAtomically(path, bytes).ok());
}

using orn::testing::SetRegistryString;

class LocalRulesTest : public ::testing::Test {
 protected:
  LocalRulesTest() { platform::CreateFolders(payload_folder_); }

  // Writes rule n: each field name mapped to its value.
  void SetRule(int n, const std::map<std::string, std::string>& fields) {
    for (const auto& [field, value] : fields) {
      SetRegistryString(platform::Hive::LocalMachine, kTbsKey, field + std::to_string(n), value);
    }
  }
  // A rule with method "Registry", its payload in place.
  void SetRegistryRule(int n, const std::string& xml, int span, const std::string& check,
                       std::map<std::string, std::string> more = {}) {
    // XML, SPAN and CHECK always replace caller values. try_emplace keeps a METHOD the caller
    // gave, which lets a test disable the rule.
    more["XML"] = xml;
    more["SPAN"] = std::to_string(span);
    more.try_emplace("METHOD", "registry");  // "registry": compared without regard to case
    more["CHECK"] = check;
    SetRule(n, more);
    // The payload is rewritten on every call, so a loop that reuses rule 1 gets a fresh payload
    // after each release.
    AddPayload(xml);
  }
  void AddPayload(const std::string& xml) {
    WriteFile(platform::JoinPath(payload_folder_, xml),
              "<?xml version=\"1.0\"?>\n<message><title>" + xml + "</title></message>\n");
  }
  // The machine first started this many days before now.
  void SetFirstBoot(int days_ago) {
    // Because the clock reads 10:00, a first boot at 00:00 on this date is days_ago whole days
    // plus 10 hours back, and cutting drops the hours. tm counts months from 0 and years from
    // 1900.
    std::tm date = platform::ToLocalTime(clock_.now() - days_ago * kDay);
    WriteFile(platform::JoinPath(platform::GetFolder(platform::Folder::System), kFirstBootFile),
              std::to_string(date.tm_mon + 1) + "/" + std::to_string(date.tm_mday) + "/" +
                  std::to_string(date.tm_year + 1900) + "\r\n");
  }
  // Both halves are needed: a copy left behind in the payload folder is not a release.
  bool Released(const std::string& xml) const {
    return fs::exists(platform::JoinPath(message_folder_, xml)) &&
           !fs::exists(platform::JoinPath(payload_folder_, xml));
  }
  // Counts elements rather than reading one, so a second stamp would show as 2.
  int DatesReceived(const std::string& path) const {
    platform::XmlDocument document = platform::XmlDocument::Load(path);
    return static_cast<int>(document.SelectAll("message/date_received").size());
  }
  // Each call builds a new LocalRules; all state lives in files and the registry, so a new
  // instance sees earlier releases and the stored delta.
  LocalRules Rules() {
    return LocalRules(message_folder_, [this](std::string_view text) {
      verified_.emplace_back(text);
      return installed_;
    }, [this](std::string_view line) { log_.emplace_back(line); });
  }

  // Members initialize in declaration order, so the sandbox and clock exist before message_folder_
  // is computed.
  orn::testing::Sandbox sandbox_;
  // 10:00: a first start "days ago" at 00:00 is that many whole days back.
  orn::testing::FakeClock clock_{2024, 6, 15, 10, 0, 0};
  std::string message_folder_ = platform::MessageFolderPath();
  std::string payload_folder_ = platform::JoinPath(message_folder_, "TBS");
  bool installed_ = false;
  std::vector<std::string> verified_;
  std::vector<std::string> log_;
};

// Rule 1 is missing, so Evaluate stops at once, logs nothing, and never reads rule 2 despite its
// span 0.
TEST_F(LocalRulesTest, TableEndsAtTheFirstMissingXml) {
  SetFirstBoot(100);
  SetRegistryRule(2, "two.xml", 0, "SPANONLY");
  Rules().Evaluate();
  EXPECT_FALSE(Released("two.xml"));
  EXPECT_TRUE(log_.empty());
}

// With first boot 45 days back, rule 1 (span 30) is 15 days late, so the delta becomes 15. Rule 2
// (span 60) then needs 75 days.
TEST_F(LocalRulesTest, DeltaShiftsLaterRulesByHowLateEarlierOnesCame) {
  SetRegistryRule(1, "first.xml", 30, "SPANONLY");
  SetRegistryRule(2, "second.xml", 60, "SPANONLY");
  SetFirstBoot(45);
  LocalRules rules = Rules();
  rules.Evaluate();
  EXPECT_TRUE(Released("first.xml"));
  EXPECT_FALSE(Released("second.xml"));
  EXPECT_EQ(rules.ScheduleDelta(), 15);
  EXPECT_EQ(log_.front(), "span is 30 for first.xml and days from first boot is 45 and delta is 0");

  SetFirstBoot(74);  // due from day 75 = 60 + 15
  rules.Evaluate();
  EXPECT_FALSE(Released("second.xml"));
  // Released on day 80, five days late, so the delta becomes 15 + 80 - 60 = 35.
  SetFirstBoot(80);
  rules.Evaluate();
  EXPECT_TRUE(Released("second.xml"));
  EXPECT_EQ(rules.ScheduleDelta(), 35);
}

// Here 30 days equals span plus delta, so the rule is due but not late.
TEST_F(LocalRulesTest, ReleaseOnTheDueDayKeepsTheDelta) {
  SetRegistryRule(1, "due.xml", 30, "SPANONLY");
  SetFirstBoot(30);
  LocalRules rules = Rules();
  rules.Evaluate();
  EXPECT_TRUE(Released("due.xml"));
  EXPECT_EQ(rules.ScheduleDelta(), 0);
}

// With no file, days is 0. Span 0 is due because 0 >= 0; span 1 is not.
TEST_F(LocalRulesTest, WithoutFirstBootOnlySpanZeroIsDue) {
  SetRegistryRule(1, "zero.xml", 0, "SPANONLY");
  SetRegistryRule(2, "one.xml", 1, "SPANONLY");
  Rules().Evaluate();
  EXPECT_TRUE(Released("zero.xml"));
  EXPECT_FALSE(Released("one.xml"));
}

// The override survives because SetRegistryRule uses try_emplace for METHOD.
TEST_F(LocalRulesTest, MethodOtherThanRegistryDisablesTheRule) {
  SetFirstBoot(10);
  SetRegistryRule(1, "file.xml", 0, "SPANONLY", {{"METHOD", "File"}});
  Rules().Evaluate();
  EXPECT_FALSE(Released("file.xml"));
}

TEST_F(LocalRulesTest, KeywordsReleaseOrHoldBack) {
  struct Case {
    const char* name;
    std::string check;
    bool installed;
    bool check_on;      // opt-in "Check" = 1
    bool source_there;  // SOURCE exists
    bool released;
  };
  // "SRC INST" passes the gates, but INST is not the whole value and the empty parent makes the
  // registry test fail. "noin" misses because keywords match case-sensitively.
  const Case cases[] = {
      {"SRC and INST pass the gates but release nothing", "SRC INST", true, false, true, false},
      {"INST whole value, installed", "inst", true, false, false, true},
      {"INST whole value, not installed", "INST", false, false, false, false},
      {"NOIN alone, not installed", "NOIN", false, false, false, true},
      {"NOIN alone, installed", "NOIN", true, false, false, false},
      {"SRC gate fails before NOIN", "SRC NOIN", false, false, false, false},
      {"SRC gate passes, NOIN releases", "SRC NOIN", false, false, true, true},
      {"VELON while checks are on", "VELON", false, true, false, false},
      {"VELON while checks are off", "VELON", false, false, false, true},
      {"keywords are case-sensitive substrings", "noin", false, false, false, false},
      {"BLPC without the backup product", "BLPC", false, false, false, true},
  };
  SetFirstBoot(10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Check is written in every case; only VELON reads it.
    platform::RegistryKey opt_in = orn::testing::CreatedKey(platform::Hive::LocalMachine, store::kOptInKey);
    opt_in.SetDword("Check", c.check_on ? 1 : 0);
    const std::string program_files = platform::GetFolder(platform::Folder::ProgramFiles);
    // Clearing Program Files lets source_there alone decide whether the SRC gate passes.
    fs::remove_all(program_files);
    if (c.source_there) WriteFile(platform::JoinPath(program_files, "Tool/tool.exe"), "");
    installed_ = c.installed;
    log_.clear();
    SetRegistryRule(1, "rule.xml", 5, c.check,
                    {{"SOURCE", "%programfiles%\\Tool\\tool.exe"}, {"INSTALL", "Tool"}});
    Rules().Evaluate();
    EXPECT_EQ(Released("rule.xml"), c.released);
    if (c.check == "VELON" && c.check_on) {
      EXPECT_EQ(log_.back(), "sync on, don't pop support bubble");
    }
    // Removing the released copy frees the name; otherwise the next case's payload would wait
    // behind it.
    platform::DeleteFileAt(platform::JoinPath(message_folder_, "rule.xml"));
  }
  // The text given to verify is the rule's INSTALL value.
  EXPECT_EQ(verified_.back(), "Tool");
}

TEST_F(LocalRulesTest, RegistryTestsByParent) {
  SetFirstBoot(10);
  // HKLM with GT0: released while the key has no subkeys.
  SetRegistryRule(1, "gt0.xml", 0, "GT0", {{"PARENT", "hklm"}, {"KEY", "SOFTWARE\\Vendor\\Empty"}});
  // HKCU with R1: released when the value is missing (runonce is YES).
  SetRegistryRule(2, "r1.xml", 0, "R1", {{"PARENT", "HKCU"}, {"KEY", "Software\\Vendor"},
                                         {"VALUE", "Seen"}});
  // With runonce reading "yes", R1 does not release by itself and falls through to the HKCU value
  // test.
  SetRegistryString(platform::Hive::CurrentUser, "Software\\ORN\\PELLAR", "runonce", "yes");
  // The subkey makes GT0 hold back; the "Seen" value below does the same for R1.
  SetRegistryString(platform::Hive::LocalMachine, "SOFTWARE\\Vendor\\Empty\\Sub", "x", "1");
  SetRegistryString(platform::Hive::CurrentUser, "Software\\Vendor", "Seen", "1");
  Rules().Evaluate();
  EXPECT_FALSE(Released("gt0.xml"));
  EXPECT_FALSE(Released("r1.xml"));

  // Once the subkey and the value are gone, the HKLM key has no subkeys and the value does not
  // read, so both rules release.
  platform::RegistryKey::DeleteTree(platform::Hive::LocalMachine, "SOFTWARE\\Vendor\\Empty\\Sub");
  platform::RegistryKey::DeleteTree(platform::Hive::CurrentUser, "Software\\Vendor");
  Rules().Evaluate();
  EXPECT_TRUE(Released("gt0.xml"));
  EXPECT_TRUE(Released("r1.xml"));
}

// A payload waiting for its name stays as it is, however many ticks pass;
// it is stamped once, on its way out, unless it carries a date already.
TEST_F(LocalRulesTest, TakenNameKeepsThePayloadUnchangedUntilTheNameIsFree) {
  SetFirstBoot(10);
  SetRegistryRule(1, "taken.xml", 0, "SPANONLY");
  SetRegistryRule(2, "dated.xml", 0, "SPANONLY");
  const std::string dated = platform::JoinPath(payload_folder_, "dated.xml");
  // This payload already carries a date, which must survive its release unchanged.
  WriteFile(dated, "<message><title>dated</title><date_received>1/2/2024</date_received></message>");
  for (const char* name : {"taken.xml", "dated.xml"}) {
    WriteFile(platform::JoinPath(message_folder_, name), "<message><title>old</title></message>");
  }
  const std::string payload = platform::JoinPath(payload_folder_, "taken.xml");
  std::string waiting;
  ASSERT_TRUE(platform::ReadWholeFile(payload, &waiting).ok());
  LocalRules rules = Rules();
  // On every tick the target name is taken, so delivery returns before stamping and the payload's
  // bytes stay the same.
  for (int tick = 0; tick < 3; ++tick) rules.Evaluate();
  std::string after;
  ASSERT_TRUE(platform::ReadWholeFile(payload, &after).ok());
  EXPECT_EQ(after, waiting) << "neither stamped nor rewritten while it waits";
  EXPECT_EQ(store::ReadXmlText(platform::JoinPath(message_folder_, "taken.xml"), "message/title"), "old");
  // No move took place, so the delta was never raised.
  EXPECT_EQ(rules.ScheduleDelta(), 0);

  for (const char* name : {"taken.xml", "dated.xml"}) fs::remove(platform::JoinPath(message_folder_, name));
  rules.Evaluate();
  ASSERT_TRUE(Released("taken.xml"));
  ASSERT_TRUE(Released("dated.xml"));
  const std::string released = platform::JoinPath(message_folder_, "taken.xml");
  EXPECT_EQ(DatesReceived(released), 1);
  // Today's date comes from the fake clock.
  EXPECT_EQ(store::ReadXmlText(released, "message/date_received"), "6/15/2024");
  const std::string released_dated = platform::JoinPath(message_folder_, "dated.xml");
  EXPECT_EQ(DatesReceived(released_dated), 1);
  EXPECT_EQ(store::ReadXmlText(released_dated, "message/date_received"), "1/2/2024");
}

// Span 0 released three days after first boot is three days late, so the delta becomes 3.
TEST_F(LocalRulesTest, ReleasedPayloadCarriesTodayAndReleasesOnce) {
  SetFirstBoot(3);
  SetRegistryRule(1, "once.xml", 0, "SPANONLY");
  LocalRules rules = Rules();
  rules.Evaluate();
  ASSERT_TRUE(Released("once.xml"));
  const std::string released = platform::JoinPath(message_folder_, "once.xml");
  EXPECT_EQ(store::ReadXmlText(released, "message/date_received"), "6/15/2024");
  EXPECT_EQ(rules.ScheduleDelta(), 3);
  // The payload has left the TBS folder, so the rule is skipped and no second date is added.
  rules.Evaluate();  // nothing left to release
  EXPECT_EQ(DatesReceived(released), 1);
}

TEST_F(LocalRulesTest, DaysSinceFirstBoot) {
  struct Case {
    const char* text;  // "(none)": no file
    int days;
  };
  const Case cases[] = {
      {"(none)", 0},
      {"6/14/2024", 1},    // yesterday 00:00, now 10:00
      {"6/15/2024", 0},
      {"6/17/2024", -1},   // future: 1 day 14 hours ahead, cut toward zero
      {"6/20/2024", -4},
      {"2/30/2024", 0},    // no such day
      {"15/1/2024", 0},    // no such month
      {"6-14-2024", 0},    // no "/"
      {"1/1/2024junk", 166},
  };
  const std::string path =
      platform::JoinPath(platform::GetFolder(platform::Folder::System), kFirstBootFile);
  for (const Case& c : cases) {
    platform::DeleteFileAt(path);
    if (std::string(c.text) != "(none)") WriteFile(path, c.text);
    EXPECT_EQ(DaysSinceFirstBoot(), c.days) << c.text;
  }
}

TEST_F(LocalRulesTest, SecurityChipLog) {
  struct Case {
    const char* text;  // "(none)": no file
    bool present;
  };
  const Case cases[] = {
      {"(none)", false},
      {"Present=true\r\n", true},
      {"Chip: Present=TRUE", true},
      {"Present = true", false},
      {"Present=false", false},
      {"TRUE but no key", true},   // no "Present": the start of the text
      {"present=true", false},     // "Present" is case-sensitive: "pres" is compared
  };
  const std::string path = platform::NativePath(kSecurityChipLog);
  for (const Case& c : cases) {
    platform::DeleteFileAt(path);
    if (std::string(c.text) != "(none)") WriteFile(path, c.text);
    EXPECT_EQ(SecurityChipPresent(), c.present) << c.text;
  }
}

TEST_F(LocalRulesTest, SecGateUsesTheChipLog) {
  SetFirstBoot(10);
  // Without the chip log the SEC gate holds the rule back. Once the log reports a chip, NOIN
  // releases because installed_ is false.
  SetRegistryRule(1, "sec.xml", 0, "SEC NOIN");
  Rules().Evaluate();
  EXPECT_FALSE(Released("sec.xml"));
  WriteFile(platform::NativePath(kSecurityChipLog), "Present=True");
  Rules().Evaluate();
  EXPECT_TRUE(Released("sec.xml"));
}

}  // namespace
}  // namespace orn::rules
