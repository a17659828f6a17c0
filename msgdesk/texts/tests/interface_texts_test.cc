/*
 * Tests loading and looking up the interface texts. Each test keeps its registry state inside its
 * own Sandbox. The tests cover a missing key, the 1028-byte limit, value types, the duplicated
 * name, and the installer's text scripts in English and German.
 */
#include "msgdesk/texts/interface_texts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include "platform/process.h"
#include "platform/registry.h"
#include "platform/testing/registry_values.h"
#include "platform/testing/sandbox.h"

namespace orn::texts {
namespace {

platform::RegistryKey CreateTextKey() {
  return orn::testing::CreatedKey(platform::Hive::LocalMachine, kTextKey);
}

TEST(InterfaceTextsTest, MissingKeyGivesEmptyTexts) {
  testing::Sandbox sandbox;
  InterfaceTexts texts = InterfaceTexts::Load();
  for (size_t i = 0; i < kInterfaceTextCount; ++i) EXPECT_EQ(texts.At(i), "");
  EXPECT_EQ(texts.language(), "");
  EXPECT_EQ(ReadStringSetting(kTextKey, "Title"), "");
}

// The buffer holds the terminating zero, so 1027 characters fit while 1028 and 5000 read empty. A
// DWORD reads empty, and an expand-string is read as written.
TEST(InterfaceTextsTest, TextsFitTheirBufferOrReadEmpty) {
  testing::Sandbox sandbox;
  platform::RegistryKey key = CreateTextKey();
  struct Case {
    const char* name;
    std::string stored;
    std::string expected;
  };
  const Case cases[] = {
      {"Title", "Message Center", "Message Center"},
      {"Delete", std::string(1027, 'd'), std::string(1027, 'd')},
      {"Help", std::string(1028, 'h'), ""},
      {"OK", std::string(5000, 'o'), ""},
      {"lengtherror", "Too long", "Too long"},
      {"Select All", "Select all", "Select all"},  // a name with a blank
  };
  for (const Case& test : cases) key.SetString(test.name, test.stored);
  key.SetDword("Empty", 7);  // not a string: empty
  key.SetString("new", "Neu", platform::RegType::ExpandString);

  InterfaceTexts texts = InterfaceTexts::Load();
  for (const Case& test : cases) {
    EXPECT_EQ(texts.Get(test.name), test.expected) << test.name;
    EXPECT_EQ(ReadStringSetting(kTextKey, test.name), test.expected) << test.name;
  }
  // Position 61 is the second "lengtherror" slot, filled from the same value.
  EXPECT_EQ(texts.At(61), "Too long");
  EXPECT_EQ(texts.Get("Empty"), "");
  EXPECT_EQ(texts.Get("new"), "Neu");
  EXPECT_EQ(texts.Get("title"), "");  // names as listed
  EXPECT_EQ(texts.Get("NoSuchText"), "");
}

// The installed text scripts, imported as an installer does, fill every text.
TEST(InterfaceTextsTest, InstalledScriptsFillEveryTextInTheirLanguage) {
  // The installer's scripts are imported with ornreg; the test is skipped when ornreg is not
  // built.
  const std::string importer = testing::BinDir() + "/ornreg";
  if (!std::filesystem::exists(importer)) GTEST_SKIP() << "ornreg is not built";
  std::map<std::string, InterfaceTexts> loaded;
  for (const char* script : {"texts.reg", "texts_de.reg"}) {
    // Each script gets a new sandbox, so the German load cannot see values left by the English
    // one.
    testing::Sandbox sandbox;
    platform::LaunchResult import =
        platform::StartProgram(importer, {"import", "/s", testing::BinDir() + "/" + script});
    ASSERT_TRUE(import.ok()) << script;
    ASSERT_TRUE(import.process.WaitForExit(std::chrono::seconds(30)));
    ASSERT_EQ(import.process.exit_code(), 0) << script;
    loaded[script] = InterfaceTexts::Load();
    for (size_t i = 0; i < kInterfaceTextCount; ++i) {
      EXPECT_NE(loaded[script].At(i), "") << script << " " << kInterfaceTextNames[i];
    }
  }
  EXPECT_EQ(loaded["texts.reg"].Get("Delete"), "Delete");
  // The expected German text is held as UTF-8 bytes.
  EXPECT_EQ(loaded["texts_de.reg"].Get("Delete"), "L\xC3\xB6schen");
  EXPECT_EQ(loaded["texts.reg"].language(), "en");
  EXPECT_EQ(loaded["texts_de.reg"].language(), "de");
}

}  // namespace
}  // namespace orn::texts
