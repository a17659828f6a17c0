/*
 * Tests the package manifest helpers: folder-variable substitution, normalising destination
 * folders, reading yes/true flags, and parsing a manifest file into a PackageManifest. Parsing
 * runs over a file written into a sandbox, and the tests check both the fields it fills and the
 * folders it creates.
 */
#include "transfer/package_manifest.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/folders.h"
#include "platform/testing/sandbox.h"
#include "platform/testing/test_archives.h"

namespace orn::transfer {
namespace {
namespace fs = std::filesystem;

TEST(FolderVariablesTest, SubstitutesKnownVariablesAndDropsOthers) {
  orn::testing::Sandbox sandbox;
  std::string windows = platform::GetFolder(platform::Folder::Windows) + "/";
  std::string temp = platform::GetFolder(platform::Folder::Temp) + "/";
  std::string messages = platform::MessageFolderPath() + "/";
  struct Case {
    std::string text, expected;
  } cases[] = {
      {"%windir%\\system32\\", windows + "system32\\"},
      {"%temp%sub\\", temp + "sub\\"},
      {"%TEMP%\\x", "x"},  // variable names are lower case
      {"%PROGRAMFILES%\\x\\", "x\\"},
      {"%my_windir_2%a", windows + "a"},
      {"%messages%", messages},
      {"a%windir%b%temp%c", "a" + windows + "b" + temp + "c"},
      {"50% off", "50% off"},
      {"%%x", "x"},
      {"no variables", "no variables"},
  };
  for (const Case& c : cases) EXPECT_EQ(SubstituteFolderVariables(c.text), c.expected) << c.text;
}

TEST(FolderVariablesTest, ManifestFoldersUseSlashesAndEndInOne) {
  orn::testing::Sandbox sandbox;
  // The result always ends in exactly one slash. "%windir%\\system32" maps to the System folder,
  // and a drive path goes through MapDrivePath.
  EXPECT_EQ(ManifestFolder("%windir%\\system32"), platform::GetFolder(platform::Folder::System) + "/");
  EXPECT_EQ(ManifestFolder("C:\\ornshare\\"), platform::MapDrivePath("C:\\ornshare") + "/");
  EXPECT_EQ(ManifestFolder("x"), "x/");
}

TEST(ManifestFlagTest, YesAndTrueRules) {
  // True only for text that starts with y or Y, or equals "true" in any case. A leading space, "1"
  // or "t" all give false.
  for (const char* yes : {"yes", "Y", "yeah", "true", "TRUE", "True"}) EXPECT_TRUE(ManifestFlag(yes)) << yes;
  for (const char* no : {"", "no", "1", "truely", " yes", "t"}) EXPECT_FALSE(ManifestFlag(no)) << no;
}

class ParseManifestTest : public ::testing::Test {
 protected:
  PackageManifest Parse(const std::string& xml) {
    std::string path = sandbox_.Path("manifest.xml");
    testing::WriteTextFile(path, xml);
    PackageManifest manifest;
    // The stale command shows whether ParseManifest clears earlier contents before it reads.
    manifest.command = "stale";
    EXPECT_TRUE(ParseManifest(path, &manifest));
    return manifest;
  }
  orn::testing::Sandbox sandbox_;
};

TEST_F(ParseManifestTest, ReadsEntriesCommandAndCreatesFolders) {
  PackageManifest manifest = Parse(testing::ManifestXml(
      {{"msg.xml", "%windir%\\system32\\"}, {"b.txt", "%temp%sub\\"}}, "%temp%run.sh --now"));
  ASSERT_EQ(manifest.entries.size(), 2u);
  EXPECT_EQ(manifest.entries[0].filename, "msg.xml");
  EXPECT_EQ(manifest.entries[0].destpath, platform::GetFolder(platform::Folder::System) + "/");
  EXPECT_EQ(manifest.entries[0].version, "1.0");
  EXPECT_FALSE(manifest.entries[0].register_flag);
  // Parsing creates each destination folder, not just records its path.
  EXPECT_TRUE(fs::is_directory(manifest.entries[0].destpath));
  EXPECT_TRUE(fs::is_directory(manifest.entries[1].destpath));
  EXPECT_EQ(manifest.command, platform::GetFolder(platform::Folder::Temp) + "/run.sh --now");
  EXPECT_EQ(manifest.solution_id, "S1");
  EXPECT_TRUE(manifest.remove_temp_files);
  EXPECT_TRUE(manifest.remove_package_files);
}

TEST_F(ParseManifestTest, MissingElementsEndParsingKeepingWhatCameBefore) {
  // No soln_id: the command read before it stays.
  PackageManifest manifest = Parse("<p><files/><command>go</command></p>");
  EXPECT_EQ(manifest.command, "go");
  EXPECT_EQ(manifest.solution_id, "");
  // No files element: nothing at all.
  manifest = Parse("<p><command>go</command><soln_id>S</soln_id></p>");
  EXPECT_TRUE(manifest.entries.empty());
  EXPECT_EQ(manifest.command, "");
  // A file without a version ends the list there and skips the command.
  manifest = Parse(
      "<p><files><file><filename>a</filename><destpath>d</destpath><register>y</register><version>1</version>"
      "</file><file><filename>b</filename><destpath>d</destpath><register>y</register></file></files>"
      "<command>go</command></p>");
  ASSERT_EQ(manifest.entries.size(), 1u);
  EXPECT_TRUE(manifest.entries[0].register_flag);
  // The second file has no version, so it is dropped, and parsing stops before the command is
  // read.
  EXPECT_EQ(manifest.command, "");
}

TEST_F(ParseManifestTest, UnreadableManifestLeavesItCleared) {
  std::string path = sandbox_.Path("manifest.xml");
  testing::WriteTextFile(path, "<p><files>");
  PackageManifest manifest;
  manifest.command = "stale";
  EXPECT_FALSE(ParseManifest(path, &manifest));
  // A manifest that cannot be read returns false and still leaves the earlier fields cleared.
  EXPECT_EQ(manifest.command, "");
}

}  // namespace
}  // namespace orn::transfer
