/*
 * Tests call the library's register and unregister entries and read the classes-root registry view
 * to check the ProgID keys, the class key's values and subkeys, and the category entries. Helpers
 * answer "<no key>" or "<no value>" instead of failing, so a missing entry shows as a readable
 * mismatch. Writes made under machine SOFTWARE\Classes are expected to appear under ClassesRoot,
 * which the unregister test relies on to see the unrelated class key.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/registry.h"
#include "platform/testing/sandbox.h"
#include "pollingengine/control/polling_engine.h"
#include "pollingengine/control/tests/control_test_support.h"

namespace orn::engine {
namespace {

using platform::Hive;
using platform::RegAccess;
using platform::RegistryKey;
using platform::RegStatus;

// The control's own class key, under CLSID.
const std::string kClassKey = std::string("CLSID\\") + kClsidPollingEngine;
// Both category ids must be listed under the class's Implemented Categories, and both category
// keys keep their "409" descriptions after unregistering.
const std::string kSafeInit = "{7DD95802-9882-11CF-9FA9-00AA006C42C4}";
const std::string kSafeScript = "{7DD95801-9882-11CF-9FA9-00AA006C42C4}";

bool KeyExists(const std::string& path) {
  RegistryKey key;
  return RegistryKey::Open(Hive::ClassesRoot, path, RegAccess::Read, &key) == RegStatus::Ok;
}

// An empty name reads the key's default value.
std::string Value(const std::string& path, const std::string& name = "") {
  RegistryKey key;
  std::string text;
  if (RegistryKey::Open(Hive::ClassesRoot, path, RegAccess::Read, &key) != RegStatus::Ok) return "<no key>";
  if (key.ReadString(name, 4096, &text) != RegStatus::Ok) return "<no value>";
  return text;
}

// Sorting makes comparisons independent of enumeration order; a missing key gives an empty list.
std::vector<std::string> SubKeys(const std::string& path) {
  RegistryKey key;
  std::vector<std::string> names;
  if (RegistryKey::Open(Hive::ClassesRoot, path, RegAccess::Read, &key) == RegStatus::Ok) key.EnumSubKeys(&names);
  std::sort(names.begin(), names.end());
  return names;
}

class RegistrationTest : public ::testing::Test {
 protected:
  orn::testing::Sandbox sandbox_;
};

TEST_F(RegistrationTest, RegistrationWritesTheClassProgIdsAndCategories) {
  ASSERT_EQ(testing::CallEngineEntry("DllRegisterServer"), platform::kOk);
  // The library path is canonicalized because the expected module value is compared as the
  // resolved path.
  const std::string module = std::filesystem::canonical(testing::EngineLibrary()).string();
  // Keys are (key path, value name) pairs; an empty name means the default value.
  const std::map<std::pair<std::string, std::string>, std::string> expected = {
      {{"VelPollingEngine.PollingEngine.1", ""}, "PollingEngine Class"},
      {{"VelPollingEngine.PollingEngine.1\\CLSID", ""}, kClsidPollingEngine},
      {{"VelPollingEngine.PollingEngine", ""}, "PollingEngine Class"},
      {{"VelPollingEngine.PollingEngine\\CLSID", ""}, kClsidPollingEngine},
      {{"VelPollingEngine.PollingEngine\\CurVer", ""}, "VelPollingEngine.PollingEngine.1"},
      {{kClassKey, ""}, "PollingEngine Class"},
      {{kClassKey + "\\ProgID", ""}, "VelPollingEngine.PollingEngine.1"},
      {{kClassKey + "\\VersionIndependentProgID", ""}, "VelPollingEngine.PollingEngine"},
      {{kClassKey + "\\InprocServer32", ""}, module},
      {{kClassKey + "\\InprocServer32", "ThreadingModel"}, "Apartment"},
      {{kClassKey + "\\ToolboxBitmap32", ""}, module + ", 102"},
      {{kClassKey + "\\MiscStatus", ""}, "0"},
      {{kClassKey + "\\MiscStatus\\1", ""}, "131473"},
      {{kClassKey + "\\TypeLib", ""}, "{E459F232-FA3C-4D3A-985E-22CDF01A2648}"},
      {{kClassKey + "\\Version", ""}, "1.0"},
      {{"Component Categories\\" + kSafeInit, "409"}, "Controls safely initializable from persistent data!"},
      {{"Component Categories\\" + kSafeScript, "409"}, "Controls safely scriptable"},
  };
  for (const auto& [where, text] : expected) {
    EXPECT_EQ(Value(where.first, where.second), text) << where.first << " " << where.second;
  }
  // Exact lists, so any extra subkey fails the comparison.
  EXPECT_EQ(SubKeys("VelPollingEngine.PollingEngine.1"), (std::vector<std::string>{"CLSID", "Insertable"}));
  EXPECT_EQ(SubKeys(kClassKey),
            (std::vector<std::string>{"Control", "Implemented Categories", "InprocServer32", "Insertable",
                                      "MiscStatus", "ProgID", "Programmable", "ToolboxBitmap32", "TypeLib",
                                      "Version", "VersionIndependentProgID"}));
  // Sorted order puts kSafeScript first: it differs from kSafeInit at "...801" against "...802".
  EXPECT_EQ(SubKeys(kClassKey + "\\Implemented Categories"),
            (std::vector<std::string>{kSafeScript, kSafeInit}));
}

TEST_F(RegistrationTest, RegistrationReplacesAStaleClassKeyWhole) {
  // A stale subkey written before registration must be gone afterwards, so registration deletes
  // the whole class key rather than only rewriting values.
  testing::SetMachineString("SOFTWARE\\Classes\\" + kClassKey + "\\Stale", "", "old");
  ASSERT_EQ(testing::CallEngineEntry("DllRegisterServer"), platform::kOk);
  EXPECT_FALSE(KeyExists(kClassKey + "\\Stale"));
}

TEST_F(RegistrationTest, UnregisteringKeepsOnlyTheCategoriesAndTheClassRoot) {
  // An unrelated class key must survive, showing that only the control's own key is removed and
  // not the CLSID root.
  testing::SetMachineString("SOFTWARE\\Classes\\CLSID\\{00000000-1111-2222-3333-444444444444}", "", "other");
  ASSERT_EQ(testing::CallEngineEntry("DllRegisterServer"), platform::kOk);
  ASSERT_EQ(testing::CallEngineEntry("DllUnregisterServer"), platform::kOk);
  EXPECT_FALSE(KeyExists("VelPollingEngine.PollingEngine.1"));
  EXPECT_FALSE(KeyExists("VelPollingEngine.PollingEngine"));
  EXPECT_FALSE(KeyExists(kClassKey));
  EXPECT_TRUE(KeyExists("CLSID\\{00000000-1111-2222-3333-444444444444}"));
  EXPECT_EQ(Value("Component Categories\\" + kSafeInit, "409"),
            "Controls safely initializable from persistent data!");
  EXPECT_EQ(Value("Component Categories\\" + kSafeScript, "409"), "Controls safely scriptable");
  // Unregistering twice is harmless.
  EXPECT_EQ(testing::CallEngineEntry("DllUnregisterServer"), platform::kOk);
}

}  // namespace
}  // namespace orn::engine
