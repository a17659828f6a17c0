/*
 * Checks that ReadCheckProperties takes its language type and bypass flag from the machine
 * messaging key. Each case runs in a fresh sandbox, so the registry starts empty.
 */
#include "msgdesk/prefs/engine_access.h"

#include <gtest/gtest.h>

#include "msgdesk/prefs/machine_settings.h"
#include "platform/registry.h"
#include "platform/testing/sandbox.h"

namespace orn::prefs {
namespace {

using platform::RegistryKey;

TEST(EngineAccessTest, CheckPropertiesFollowTheMachineSettings) {
  struct Case {
    const char* what;
    std::function<void(RegistryKey&)> store;  // nullptr: no settings key
    std::optional<int32_t> os_lang_type;
    std::optional<int32_t> bypass;
  };
  // Without the key both properties are absent. With the key, os_lang_type is 3 once any LangCode
  // string exists, even an empty one, and 1 otherwise. Bypass is 1 only for a DWORD of 1, while 2
  // or the text "1" read as 0.
  const Case cases[] = {
      {"no key", nullptr, std::nullopt, std::nullopt},
      {"no values", [](RegistryKey&) {}, 1, 0},
      {"empty LangCode", [](RegistryKey& key) { key.SetString(kLangCodeValue, ""); }, 3, 0},
      {"LangCode", [](RegistryKey& key) { key.SetString(kLangCodeValue, "GR"); }, 3, 0},
      {"bypass 1", [](RegistryKey& key) { key.SetDword(kByPassValue, 1); }, 1, 1},
      {"bypass 2", [](RegistryKey& key) { key.SetDword(kByPassValue, 2); }, 1, 0},
      {"bypass as text", [](RegistryKey& key) { key.SetString(kByPassValue, "1"); }, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::Sandbox sandbox;
    if (c.store) {
      RegistryKey key;
      ASSERT_EQ(RegistryKey::Create(platform::Hive::LocalMachine, kMessagingKey, &key), platform::RegStatus::Ok);
      c.store(key);
    }
    CheckProperties properties = ReadCheckProperties();
    EXPECT_EQ(properties.os_lang_type, c.os_lang_type);
    EXPECT_EQ(properties.bypass, c.bypass);
  }
}

}  // namespace
}  // namespace orn::prefs
