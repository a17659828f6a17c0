/*
 * Tests the opt-in values in the machine key against a sandboxed registry. It covers a missing key
 * versus missing values, the names and order that are written, and that writing needs the key to
 * exist already. It also checks that a plain user can read but not write, and that the balloon
 * switch goes to an INI file instead of the registry.
 */
#include "msgdesk/prefs/opt_in_settings.h"

#include <gtest/gtest.h>

#include "msgdesk/prefs/tests/plain_user.h"
#include "msgdesk/store/message_preferences.h"
#include "platform/profile_file.h"
#include "platform/registry.h"
#include "platform/testing/registry_values.h"
#include "platform/testing/sandbox.h"

namespace orn::prefs {
namespace {

using platform::Hive;
using platform::RegAccess;
using platform::RegistryKey;
using platform::RegStatus;

class OptInSettingsTest : public ::testing::Test {
 protected:
  // Creates the installed opt-in key; until it exists, ReadOptInValues answers nothing and
  // WriteOptInValues fails.
  RegistryKey OptInKey() {
    return orn::testing::CreatedKey(Hive::LocalMachine, store::kOptInKey);
  }
  testing::Sandbox sandbox_;
};

TEST_F(OptInSettingsTest, ReadsMissingValuesAsOffAndAWeek) {
  // No key gives nothing while an empty key gives defaults, so callers can tell a missing key from
  // unset values.
  EXPECT_EQ(ReadOptInValues(), std::nullopt);
  RegistryKey key = OptInKey();
  EXPECT_EQ(ReadOptInValues(), OptInValues{});
  ASSERT_EQ(key.SetDword("upgrades", 1), RegStatus::Ok);  // names ignore case
  ASSERT_EQ(key.SetDword("timeforcheck", 0), RegStatus::Ok);
  ASSERT_EQ(key.SetString("Fixes", "0x110"), RegStatus::Ok);  // longer than a DWORD: missing
  std::optional<OptInValues> values = ReadOptInValues();
  ASSERT_TRUE(values);
  EXPECT_EQ(values->upgrades, 1u);
  EXPECT_EQ(values->time_for_check, 0u);
  EXPECT_EQ(values->fixes, 0u);
}

TEST_F(OptInSettingsTest, WritesInOrderIntoTheInstalledKeyOnly) {
  OptInValues values;
  values.check = 1;
  values.time_for_check = 28;
  values.fixes = 0x110;
  values.alerts = 0x1;
  values.new_info = 1;
  // Writing before the key exists fails and must not create the key, as the NotFound open below
  // confirms.
  EXPECT_FALSE(WriteOptInValues(values));
  RegistryKey missing;
  EXPECT_EQ(RegistryKey::Open(Hive::LocalMachine, store::kOptInKey, RegAccess::Read, &missing), RegStatus::NotFound);

  RegistryKey key = OptInKey();
  ASSERT_TRUE(WriteOptInValues(values));
  std::vector<std::string> names;
  ASSERT_EQ(key.EnumValues(&names), RegStatus::Ok);
  // The values come back from enumeration in this fixed order and with these exact spellings.
  EXPECT_EQ(names, (std::vector<std::string>{"timeforcheck", "Check", "HintsAndTips", "NewInfo", "Upgrades", "Alerts",
                                             "Fixes"}));
  EXPECT_EQ(ReadOptInValues(), values);
  // The store reads the same values as preferences.
  store::MessagePreferences preferences = store::ReadMessagePreferences();
  EXPECT_EQ(preferences.fixes, 0x110u);
  EXPECT_EQ(preferences.time_for_check, 28u);
}

TEST_F(OptInSettingsTest, PlainUserReadsButWritesNothing) {
  OptInValues stored;
  stored.check = 1;
  stored.fixes = 0x100;
  RegistryKey key = OptInKey();
  ASSERT_TRUE(WriteOptInValues(stored));
  key.Close();
  // Failures are counted inside the checks because, in the forked case, only the child's exit code
  // comes back. The write must fail and leave the stored values as they were.
  int failed = testing_support::RunAsPlainUser(sandbox_, [stored] {
    OptInValues changed = stored;
    changed.check = 0;
    int failures = 0;
    if (ReadOptInValues() != stored) ++failures;
    if (WriteOptInValues(changed)) ++failures;
    if (ReadOptInValues() != stored) ++failures;
    return failures;
  });
  EXPECT_EQ(failed, 0);
}

TEST_F(OptInSettingsTest, BalloonSwitchGoesToMessagesIni) {
  // WriteHideBubble writes "true" or "false" under hideBubble and leaves other keys of the same
  // section, such as log, untouched.
  const std::string ini = sandbox_.Path("messages.ini");
  platform::WriteProfileString(ini, "ORN", "log", "yes");
  WriteHideBubble(ini, true);
  EXPECT_EQ(platform::ReadProfileString(ini, "ORN", "hideBubble", "", 512), "true");
  WriteHideBubble(ini, false);
  EXPECT_EQ(platform::ReadProfileString(ini, "ORN", "hideBubble", "", 512), "false");
  EXPECT_EQ(platform::ReadProfileString(ini, "ORN", "log", "", 512), "yes");
}

}  // namespace
}  // namespace orn::prefs
