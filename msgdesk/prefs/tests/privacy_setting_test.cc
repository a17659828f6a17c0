/*
 * Checks how the per-user privacy setting is read from the registry, each case in a fresh sandbox.
 * A case may store a key and value under the current user, then checks whether the consent
 * question would be shown and which lines are logged. A second case, run as root only, shows that
 * one user's stored answer does not reach another user.
 */
#include "msgdesk/prefs/privacy_setting.h"

#include <gtest/gtest.h>

#include "msgdesk/prefs/tests/plain_user.h"
#include "platform/registry.h"
#include "platform/testing/registry_values.h"
#include "platform/testing/sandbox.h"

namespace orn::prefs {
namespace {

using platform::Hive;
using platform::RegistryKey;
using platform::RegStatus;

TEST(PrivacySettingTest, AsksUnlessTheUserSaidOtherwise) {
  struct Case {
    const char* what;
    std::function<void(RegistryKey&)> store;  // nullptr: no key
    bool show;
  };
  // Only a DWORD other than 1 stops the question; a text value is not read as a DWORD, so the
  // question is still shown. The log line appears only when the key is absent, even when the key
  // has no value.
  const Case cases[] = {
      {"no key", nullptr, true},
      {"no value", [](RegistryKey&) {}, true},
      {"1", [](RegistryKey& key) { key.SetDword(kShowPrivacyValue, 1); }, true},
      {"0", [](RegistryKey& key) { key.SetDword(kShowPrivacyValue, 0); }, false},
      {"2", [](RegistryKey& key) { key.SetDword(kShowPrivacyValue, 2); }, false},
      {"a text", [](RegistryKey& key) { key.SetString(kShowPrivacyValue, "never"); }, true},  // no DWORD read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new sandbox per case, so a value stored earlier cannot answer a later case.
    testing::Sandbox sandbox;
    if (c.store) {
      RegistryKey key = orn::testing::CreatedKey(Hive::CurrentUser, kPrivacyKey);
      c.store(key);
    }
    std::vector<std::string> logged;
    EXPECT_EQ(ReadShowPrivacy([&](const std::string& line) { logged.push_back(line); }), c.show);
    EXPECT_EQ(logged, c.store ? std::vector<std::string>{} : std::vector<std::string>{"privacy not in registry"});
  }
}

TEST(PrivacySettingTest, EachUserIsAskedSeparately) {
  // Switching to a second user needs root, so other runs skip the case.
  if (geteuid() != 0) GTEST_SKIP() << "needs a second user: run as root";
  testing::Sandbox sandbox;
  StoreDoNotAskAgain();
  EXPECT_FALSE(ReadShowPrivacy());
  // In the plain user's own hive the question is still shown despite root's stored answer, then
  // stops after that user stores one; each wrong answer adds 1 to the returned count.
  int failed = testing_support::RunAsPlainUser(sandbox, [] {
    int failures = ReadShowPrivacy() ? 0 : 1;
    StoreDoNotAskAgain();
    return failures + (ReadShowPrivacy() ? 1 : 0);
  });
  EXPECT_EQ(failed, 0);
}

}  // namespace
}  // namespace orn::prefs
