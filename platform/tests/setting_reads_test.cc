#include "platform/setting_reads.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "platform/testing/sandbox.h"

namespace orn::platform {
namespace {

constexpr char kKey[] = "SOFTWARE\\ORN\\Messaging";

class SettingReadsTest : public ::testing::Test {
 protected:
  SettingReadsTest() {
    RegistryKey key;
    EXPECT_EQ(RegistryKey::Create(Hive::LocalMachine, kKey, &key), RegStatus::Ok);
    EXPECT_EQ(key.SetString("text", "value"), RegStatus::Ok);
    EXPECT_EQ(key.SetString("empty", ""), RegStatus::Ok);
    EXPECT_EQ(key.SetString("long", std::string(64, 'x')), RegStatus::Ok);
    EXPECT_EQ(key.SetDword("number", 7), RegStatus::Ok);
    EXPECT_EQ(key.SetQword("wide", 9), RegStatus::Ok);
    EXPECT_EQ(key.SetValue("short", {RegType::Binary, {5, 1}}), RegStatus::Ok);
  }

  orn::testing::Sandbox sandbox_;
};

// Each reader answers the stored value, or its fallback for a key that does
// not open, a value that is missing, of another type or does not fit. A
// 4-byte read takes any value of at most 4 bytes, as the system's does (an
// empty text is its terminating zero).
TEST_F(SettingReadsTest, ReadsGiveTheValueOrTheFallback) {
  const struct {
    const char* path;
    const char* name;
    std::string text;
    uint32_t number;
  } cases[] = {
      {kKey, "text", "value", 99},      {kKey, "empty", "", 0},
      {kKey, "long", "fallback", 99},   {kKey, "missing", "fallback", 99},
      {kKey, "number", "fallback", 7},  {kKey, "wide", "fallback", 99},
      {kKey, "short", "fallback", 261}, {"SOFTWARE\\ORN\\Missing", "text", "fallback", 99},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StringSetting(Hive::LocalMachine, c.path, c.name, 64, "fallback"), c.text) << c.path << " " << c.name;
    EXPECT_EQ(DwordSetting(Hive::LocalMachine, c.path, c.name, 99), c.number) << c.path << " " << c.name;
  }
  // The buffer holds the text and its terminating zero.
  EXPECT_EQ(StringSetting(Hive::LocalMachine, kKey, "text", 6), "value");
  EXPECT_EQ(StringSetting(Hive::LocalMachine, kKey, "text", 5), "");
}

// The other hive is another store: a machine setting is not a user's.
TEST_F(SettingReadsTest, ReadsTheHiveAsked) {
  EXPECT_EQ(StringSetting(Hive::CurrentUser, kKey, "text", 64, "none"), "none");
  RegistryKey user;
  ASSERT_EQ(RegistryKey::Create(Hive::CurrentUser, kKey, &user), RegStatus::Ok);
  ASSERT_EQ(user.SetDword("number", 3), RegStatus::Ok);
  EXPECT_EQ(DwordSetting(Hive::CurrentUser, kKey, "number", 0), 3u);
  EXPECT_EQ(DwordSetting(Hive::LocalMachine, kKey, "number", 0), 7u);
}

// A settings key opened once serves several reads, tells a missing key from
// a missing value, and is only for reading.
TEST_F(SettingReadsTest, SettingsKeyIsOpenOnlyToRead) {
  RegistryKey key = OpenSettingsKey(Hive::LocalMachine, kKey);
  ASSERT_TRUE(key.IsOpen());
  EXPECT_EQ(key.StringOr("text", 64), "value");
  EXPECT_EQ(key.DwordOr("number", 0), 7u);
  EXPECT_EQ(key.SetDword("number", 8), RegStatus::AccessDenied);
  EXPECT_EQ(key.DwordOr("number", 0), 7u);

  RegistryKey missing = OpenSettingsKey(Hive::LocalMachine, "SOFTWARE\\ORN\\Missing");
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_EQ(missing.DwordOr("number", 4), 4u);
}

}  // namespace
}  // namespace orn::platform
