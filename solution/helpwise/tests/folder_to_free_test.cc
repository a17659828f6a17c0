// The helper the disk-space message launches: where it sends the person,
// and, run as the message's link starts it, what it opens.
#include "solution/helpwise/folder_to_free.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/testing/built_program.h"
#include "platform/testing/registry_values.h"
#include "platform/testing/sandbox.h"

namespace orn::solution {
namespace {

namespace fs = std::filesystem;

void Fill(const std::string& path, size_t bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
}

class FolderToFreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The person's folders on the drive: downloads take the most, a link
    // to a larger folder elsewhere counts for nothing.
    Fill(home_ + "/Downloads/disk.iso", 3 << 20);
    Fill(home_ + "/Documents/a/b/letter.txt", 200 << 10);
    Fill(home_ + "/.cache/thumbnails/t.png", 1 << 20);
    Fill(drive_ + "/elsewhere/huge.bin", 8 << 20);
    fs::create_directory_symlink(drive_ + "/elsewhere", home_ + "/Linked");
    Fill(drive_ + "/var/log.txt", 16 << 10);
  }
  orn::testing::Sandbox sandbox_;
  std::string drive_ = sandbox_.Path("drive");
  std::string home_ = drive_ + "/home/person";
};

TEST_F(FolderToFreeTest, TheFolderTakingTheMostOfTheDrive) {
  const struct {
    const char* what;
    std::string home;
    uint64_t budget;
    std::string folder;
  } cases[] = {
      {"home on the drive", home_, kFolderCountBudget, home_ + "/Downloads"},
      {"no home folder: the drive's own folders", sandbox_.Path("gone"), kFolderCountBudget, drive_ + "/elsewhere"},
      {"a home without folders", home_ + "/Downloads", kFolderCountBudget, home_ + "/Downloads"},
      {"a count cut short compares what was counted", home_, 4, home_ + "/Downloads"},
  };
  for (const auto& c : cases) EXPECT_EQ(FolderToFree(drive_, c.home, c.budget), c.folder) << c.what;
}

// Run as the message's link starts it: the disk-usage tool on the watched
// drive where installed, else the file manager at the fullest folder.
TEST_F(FolderToFreeTest, TheHelperOpensTheDiskUsageToolOrTheFileManager) {
  platform::RegistryKey drives = orn::testing::CreatedKey(platform::Hive::LocalMachine, "SOFTWARE\\ORN\\Drives");
  ASSERT_EQ(drives.SetString("C:", drive_), platform::RegStatus::Ok);
  const std::string tools = sandbox_.Path("tools");
  const std::string opened = sandbox_.Path("opened.txt");
  fs::create_directories(tools);
  auto tool = [&](const char* name) {
    const std::string path = tools + "/" + name;
    std::ofstream(path) << "#!/bin/sh\necho \"" << name << " $*\" >> '" << opened << "'\n";
    fs::permissions(path, fs::perms::owner_all);
  };
  tool("xdg-open");
  const std::string helper = "'" + orn::testing::BinDir() + "/Helpwise/upgrade' upgrade.txt";
  auto run = [&] {
    fs::remove(opened);
    const std::string command = "HOME='" + home_ + "' PATH='" + tools + ":/usr/bin:/bin' " + helper;
    EXPECT_EQ(std::system(command.c_str()), 0);
    // The started program runs on its own: wait for the whole line it
    // records (the file appears before its line is written).
    std::string text;
    for (int i = 0; i < 500; ++i) {
      text.clear();
      if (platform::ReadWholeFile(opened, &text).ok() && !text.empty() && text.back() == '\n') break;
      usleep(20000);
    }
    return text;
  };
  EXPECT_EQ(run(), "xdg-open " + home_ + "/Downloads\n");
  tool("baobab");
  EXPECT_EQ(run(), "baobab " + drive_ + "\n");
}

}  // namespace
}  // namespace orn::solution
