/*
 * Tests component registration and creation through the registry and the shared libraries built
 * next to the tests. The Adder library registers itself through its own DllRegisterServer, called
 * by CallLibraryEntry. The tests then read the keys back, create objects by ProgID and by class
 * id, and check each failure status that creation can report. Keys for classes whose servers are
 * missing, broken or wrong are written directly with SetDefaultText. A last test checks that
 * ModulePathOf names the file that holds an address.
 */
#include "platform/components.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/component_registration.h"
#include "platform/registry.h"
#include "platform/testing/registry_values.h"
#include "platform/testing/sandbox.h"
#include "platform/tests/components/test_component.h"

namespace orn::platform {
namespace {

using orn::testing::Adder;
using orn::testing::kAdderClsid;
using orn::testing::kAdderIndependentProgId;
using orn::testing::kAdderProgId;
using orn::testing::kIidAdder;

// Made canonical so it matches, character for character, the server path the registration writes,
// which the tests compare against it.
std::string ComponentLibrary() {
  return std::filesystem::canonical(orn::testing::BinDir() + "/liborn_test_component.so").string();
}

// Not made canonical: it is only used as a server path to load.
std::string NoEntryLibrary() { return orn::testing::BinDir() + "/liborn_test_no_entry.so"; }

// Keeps a missing key apart from a key with no default value, so a failed expectation shows which
// of the two was absent.
std::string DefaultText(const std::string& path) {
  RegistryKey key;
  std::string text;
  if (RegistryKey::Open(Hive::ClassesRoot, path, RegAccess::Read, &key) != RegStatus::Ok) return "<no key>";
  if (key.ReadString("", 4096, &text) != RegStatus::Ok) return "<no value>";
  return text;
}

bool KeyExists(const std::string& path) {
  RegistryKey key;
  return RegistryKey::Open(Hive::ClassesRoot, path, RegAccess::Read, &key) == RegStatus::Ok;
}

void SetDefaultText(const std::string& path, const std::string& text) {
  orn::testing::SetRegistryString(Hive::ClassesRoot, path, "", text);
}

class ComponentsTest : public ::testing::Test {
 protected:
  // A fatal assertion here ends only this helper, not the calling test, so the test goes on after
  // a failed registration.
  void RegisterAdder() {
    ComResult result = kFail;
    ASSERT_EQ(CallLibraryEntry(ComponentLibrary(), "DllRegisterServer", &result), ComponentStatus::Ok);
    ASSERT_EQ(result, kOk);
  }
  // A class whose in-process server is the given file.
  void RegisterServer(const std::string& clsid, const std::string& library) {
    // Writes only the server path, with no class name or threading model; that is enough for
    // creation to try loading it.
    SetDefaultText("CLSID\\" + clsid + "\\InprocServer32", library);
  }

  orn::testing::Sandbox sandbox_;
};

TEST_F(ComponentsTest, RegisteredClassesAreCreatedByProgId) {
  RegisterAdder();
  // The uppercase spelling shows that ProgID lookup ignores case; all three names reach the same
  // class.
  for (const char* progid : {kAdderProgId, kAdderIndependentProgId, "ORNTEST.ADDER"}) {
    ComPtr<Adder> adder;
    ASSERT_EQ(CreateInstanceByProgId(progid, kIidAdder, adder.put()), ComponentStatus::Ok) << progid;
    EXPECT_EQ(adder->Add(2, 3), 5);
  }
  ComPtr<Adder> by_clsid;
  ASSERT_EQ(CreateInstance(kAdderClsid, kIidAdder, by_clsid.put()), ComponentStatus::Ok);
  EXPECT_EQ(by_clsid->Add(-1, 1), 0);
}

TEST_F(ComponentsTest, RegistrationWritesTheClassKeys) {
  RegisterAdder();
  const std::string class_key = std::string("CLSID\\") + kAdderClsid;
  EXPECT_EQ(DefaultText(class_key), "Adder Class");
  EXPECT_EQ(DefaultText(class_key + "\\InprocServer32"), ComponentLibrary());
  EXPECT_EQ(DefaultText(class_key + "\\ProgID"), kAdderProgId);
  EXPECT_EQ(DefaultText(class_key + "\\VersionIndependentProgID"), kAdderIndependentProgId);
  // The library registered "%MODULE%, 102", and the library's path was put in place of the
  // placeholder.
  EXPECT_EQ(DefaultText(class_key + "\\ToolboxBitmap32"), ComponentLibrary() + ", 102");
  EXPECT_TRUE(KeyExists(class_key + "\\Programmable"));
  EXPECT_EQ(DefaultText(std::string(kAdderProgId) + "\\CLSID"), kAdderClsid);
  EXPECT_TRUE(KeyExists(std::string(kAdderProgId) + "\\Insertable"));
  EXPECT_EQ(DefaultText(std::string(kAdderIndependentProgId) + "\\CurVer"), kAdderProgId);

  RegistryKey server;
  std::string model;
  ASSERT_EQ(RegistryKey::Open(Hive::ClassesRoot, class_key + "\\InprocServer32", RegAccess::Read, &server),
            RegStatus::Ok);
  ASSERT_EQ(server.ReadString("ThreadingModel", 64, &model), RegStatus::Ok);
  EXPECT_EQ(model, "Apartment");

  // Registering again replaces the class key whole.
  SetDefaultText(class_key + "\\Stale", "left over");
  RegisterAdder();
  EXPECT_FALSE(KeyExists(class_key + "\\Stale"));
}

TEST_F(ComponentsTest, TheCurrentVersionDecidesTheClass) {
  RegisterAdder();
  // The independent ProgID's own CLSID now names another class, yet the lookup follows CurVer to
  // kAdderProgId and takes that ProgID's class id.
  SetDefaultText(std::string(kAdderIndependentProgId) + "\\CLSID", "{00000000-0000-0000-0000-0000000000FF}");
  std::string clsid;
  ASSERT_EQ(ClsidFromProgId(kAdderIndependentProgId, &clsid), ComponentStatus::Ok);
  EXPECT_EQ(clsid, kAdderClsid);

  // A CurVer that names nothing falls back to the ProgID's own CLSID; one
  // that names itself does not loop.
  SetDefaultText("Loop.Class\\CurVer", "Loop.Class");
  SetDefaultText("Loop.Class\\CLSID", kAdderClsid);
  ASSERT_EQ(ClsidFromProgId("Loop.Class", &clsid), ComponentStatus::Ok);
  SetDefaultText("Dangling.Class\\CurVer", "Dangling.Class.9");
  SetDefaultText("Dangling.Class\\CLSID", kAdderClsid);
  ASSERT_EQ(ClsidFromProgId("Dangling.Class", &clsid), ComponentStatus::Ok);
  EXPECT_EQ(clsid, kAdderClsid);
}

TEST_F(ComponentsTest, UnregistrationRemovesTheKeys) {
  RegisterAdder();
  // An unrelated class key that unregistration must leave in place.
  SetDefaultText("CLSID\\{11111111-2222-3333-4444-555555555555}", "Another Class");
  ComResult result = kFail;
  ASSERT_EQ(CallLibraryEntry(ComponentLibrary(), "DllUnregisterServer", &result), ComponentStatus::Ok);
  EXPECT_EQ(result, kOk);
  EXPECT_FALSE(KeyExists(kAdderProgId));
  EXPECT_FALSE(KeyExists(kAdderIndependentProgId));
  EXPECT_FALSE(KeyExists(std::string("CLSID\\") + kAdderClsid));
  EXPECT_TRUE(KeyExists("CLSID\\{11111111-2222-3333-4444-555555555555}"));

  void* object = nullptr;
  // With the keys gone, creation by ProgID reports NotRegistered.
  EXPECT_EQ(CreateInstanceByProgId(kAdderProgId, kIidAdder, &object), ComponentStatus::NotRegistered);
  // A second removal finds nothing to remove and still succeeds.
  ASSERT_EQ(CallLibraryEntry(ComponentLibrary(), "DllUnregisterServer", &result), ComponentStatus::Ok);
  EXPECT_EQ(result, kOk);
}

TEST_F(ComponentsTest, CreationFailuresSayWhy) {
  RegisterAdder();
  const std::string not_a_library = sandbox_.Path("notalibrary.so");
  std::ofstream(not_a_library) << "this is text, not code\n";
  // Six classes whose creation fails at different steps: a file that does not exist, a text file,
  // a library without the exports, the Adder library (which serves only its own class), an empty
  // path and a folder.
  RegisterServer("{A0000000-0000-0000-0000-000000000001}", sandbox_.Path("missing.so"));
  RegisterServer("{A0000000-0000-0000-0000-000000000002}", not_a_library);
  RegisterServer("{A0000000-0000-0000-0000-000000000003}", NoEntryLibrary());
  RegisterServer("{A0000000-0000-0000-0000-000000000004}", ComponentLibrary());
  RegisterServer("{A0000000-0000-0000-0000-000000000005}", "");
  RegisterServer("{A0000000-0000-0000-0000-000000000006}", sandbox_.root());
  // A ProgID that leads to the missing-file class, showing that creation by ProgID reports the
  // server's failure rather than NotRegistered.
  SetDefaultText("OrnTest.Broken\\CLSID", "{A0000000-0000-0000-0000-000000000001}");

  // A key path given as a class id is not found; a library that loads but refuses the id gives
  // ClassNotAvailable; an empty path and a folder count as missing libraries, like a file that is
  // not there.
  struct Case {
    const char* name;
    std::string clsid;
    std::string iid;
    ComponentStatus expected;
  } cases[] = {
      {"class not registered", "{A0000000-0000-0000-0000-0000000000FF}", kIidAdder, ComponentStatus::NotRegistered},
      {"class key path", "CLSID\\{A0000000-0000-0000-0000-000000000001}", kIidAdder, ComponentStatus::NotRegistered},
      {"missing file", "{A0000000-0000-0000-0000-000000000001}", kIidAdder, ComponentStatus::LibraryMissing},
      {"not a library", "{A0000000-0000-0000-0000-000000000002}", kIidAdder, ComponentStatus::LoadFailed},
      {"no entry", "{A0000000-0000-0000-0000-000000000003}", kIidAdder, ComponentStatus::EntryMissing},
      {"other class", "{A0000000-0000-0000-0000-000000000004}", kIidAdder, ComponentStatus::ClassNotAvailable},
      {"empty server", "{A0000000-0000-0000-0000-000000000005}", kIidAdder, ComponentStatus::LibraryMissing},
      {"folder as server", "{A0000000-0000-0000-0000-000000000006}", kIidAdder, ComponentStatus::LibraryMissing},
      {"wrong interface", kAdderClsid, "{DEADBEEF-0000-0000-0000-000000000000}", ComponentStatus::NoInterface},
  };
  for (const Case& c : cases) {
    // Starts non-null so that the next check proves every failure clears the output.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateInstance(c.clsid, c.iid, &object), c.expected) << c.name;
    EXPECT_EQ(object, nullptr) << c.name;
  }

  void* object = nullptr;
  EXPECT_EQ(CreateInstanceByProgId("OrnTest.Nothing", kIidAdder, &object), ComponentStatus::NotRegistered);
  EXPECT_EQ(CreateInstanceByProgId("", kIidAdder, &object), ComponentStatus::NotRegistered);
  // Neither an unknown ProgID nor an empty one is registered, while the broken one gets as far as
  // loading its server.
  EXPECT_EQ(CreateInstanceByProgId("OrnTest.Broken", kIidAdder, &object), ComponentStatus::LibraryMissing);
}

TEST_F(ComponentsTest, LibraryEntriesReportTheirOutcome) {
  // Starts at kOk; for the failing calls only the returned status is checked.
  ComResult result = kOk;
  EXPECT_EQ(CallLibraryEntry(sandbox_.Path("missing.so"), "DllRegisterServer", &result),
            ComponentStatus::LibraryMissing);
  EXPECT_EQ(CallLibraryEntry("", "DllRegisterServer", &result), ComponentStatus::LibraryMissing);
  EXPECT_EQ(CallLibraryEntry(sandbox_.root(), "DllRegisterServer", &result), ComponentStatus::LibraryMissing);
  EXPECT_EQ(CallLibraryEntry(NoEntryLibrary(), "DllRegisterServer", &result), ComponentStatus::EntryMissing);

  // Before any Adder exists the library may unload; while adder holds one it answers kFalse, and
  // after the reset kOk again.
  ASSERT_EQ(CallLibraryEntry(ComponentLibrary(), "DllCanUnloadNow", &result), ComponentStatus::Ok);
  EXPECT_EQ(result, kOk);
  RegisterAdder();
  ComPtr<Adder> adder;
  ASSERT_EQ(CreateInstance(kAdderClsid, kIidAdder, adder.put()), ComponentStatus::Ok);
  ASSERT_EQ(CallLibraryEntry(ComponentLibrary(), "DllCanUnloadNow", &result), ComponentStatus::Ok);
  EXPECT_EQ(result, kFalse);  // an object is alive
  adder.reset();
  ASSERT_EQ(CallLibraryEntry(ComponentLibrary(), "DllCanUnloadNow", &result), ComponentStatus::Ok);
  EXPECT_EQ(result, kOk);
}

// Defined in the test program itself, so its address lies in the executable.
void FunctionOfTheProgram() {}

TEST(ModulePathTest, NamesTheFileHoldingTheAddress) {
  EXPECT_EQ(ModulePathOf(reinterpret_cast<const void*>(&FunctionOfTheProgram)),
            std::filesystem::canonical("/proc/self/exe").string());
  // ModulePathOf's own code is in the platform library, so its address names that file; a null
  // address gives an empty string.
  EXPECT_EQ(ModulePathOf(reinterpret_cast<const void*>(&ModulePathOf)),
            std::filesystem::canonical(orn::testing::BinDir() + "/liborn_platform.so").string());
  EXPECT_EQ(ModulePathOf(nullptr), "");
}

}  // namespace
}  // namespace orn::platform
