#include "platform/folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/testing/sandbox.h"
#include "platform/tests/scoped_environment.h"

namespace orn::platform {
namespace {

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

constexpr Folder kRelocatedFolders[] = {Folder::CommonAppData, Folder::ProgramFiles, Folder::Windows,
                                        Folder::System,        Folder::Temp,         Folder::SystemDrive,
                                        Folder::LocalAppData};

TEST(FoldersTest, EverythingLiesBelowTheRelocationRoot) {
  orn::testing::Sandbox sandbox;
  const std::string root = sandbox.root() + "/";
  for (Folder folder : kRelocatedFolders) {
    EXPECT_PRED2(StartsWith, GetFolder(folder), root) << static_cast<int>(folder);
  }
  EXPECT_PRED2(StartsWith, MachineRegistryStorePath(), root);
  EXPECT_PRED2(StartsWith, UserRegistryStorePath(), root);
  EXPECT_NE(MachineRegistryStorePath(), UserRegistryStorePath());
  EXPECT_PRED2(StartsWith, UserRuntimeFolder(), root);
  EXPECT_PRED2(StartsWith, UserPrivateFolder(), root);
  EXPECT_EQ(MessageFolderPath(), GetFolder(Folder::CommonAppData) + "/ORN/Messages");
  EXPECT_EQ(GetFolder(Folder::System), GetFolder(Folder::Windows) + "/system32");
}

TEST(FoldersTest, DrivePathsMapBelowTheSystemDrive) {
  orn::testing::Sandbox sandbox;
  const std::string drive = GetFolder(Folder::SystemDrive);
  EXPECT_EQ(MapDrivePath("c:\\ornshare"), drive + "/ornshare");
  EXPECT_EQ(MapDrivePath("C:/x.log"), drive + "/x.log");
  EXPECT_EQ(MapDrivePath("C:\\a\\b\\c.txt"), drive + "/a/b/c.txt");
}

// Without a relocation root the machine-wide places are the installed
// machine folder's when it exists, else the person's own stand-ins; the test
// names an installed folder of its own, so this machine's state plays no part.
TEST(FoldersTest, WithoutRootAnUnpreparedMachineFallsBackToPerUserFolders) {
  orn::testing::Sandbox home;  // only as a private temporary folder
  orn::testing::ScopedEnvironment environment;
  environment.Set(kRootVariable, std::nullopt);
  environment.Set("HOME", home.root() + "/home");
  environment.Set("XDG_DATA_HOME", std::nullopt);
  environment.Set("XDG_CONFIG_HOME", std::nullopt);
  const std::string installed = home.root() + "/var/lib/orn";
  SetInstalledMachineFolder(installed);

  for (const bool prepared : {false, true}) {
    SCOPED_TRACE(prepared ? "prepared machine" : "unprepared machine");
    if (prepared) std::filesystem::create_directories(installed);
    EXPECT_EQ(IsInstalledMachine(), prepared);
    const std::string machine_base = prepared ? installed + "/" : home.root() + "/home/";
    for (Folder folder : {Folder::CommonAppData, Folder::ProgramFiles, Folder::Windows,
                          Folder::System, Folder::SystemDrive}) {
      EXPECT_PRED2(StartsWith, GetFolder(folder), machine_base) << static_cast<int>(folder);
    }
    EXPECT_PRED2(StartsWith, MachineRegistryStorePath(), machine_base);
    EXPECT_PRED2(StartsWith, UserRegistryStorePath(), home.root() + "/home/");
    EXPECT_NE(MachineRegistryStorePath(), UserRegistryStorePath());
  }
  SetInstalledMachineFolder("");
}

// The person's own files: in the session's runtime folder, else in the
// person's cache folder; never in a shared place such as /tmp.
TEST(FoldersTest, PrivateFolderIsInTheRuntimeOrCacheFolder) {
  orn::testing::ScopedEnvironment environment;
  environment.Set(kRootVariable, std::nullopt);
  environment.Set("HOME", "/home/person");
  const struct {
    std::optional<std::string> runtime, cache;
    const char* folder;
  } cases[] = {
      {"/run/user/1000", "/cache", "/run/user/1000/orn"},
      {std::nullopt, "/cache", "/cache/orn"},
      {std::nullopt, std::nullopt, "/home/person/.cache/orn"},
      {"", std::nullopt, "/home/person/.cache/orn"},
  };
  for (const auto& c : cases) {
    environment.Set("XDG_RUNTIME_DIR", c.runtime);
    environment.Set("XDG_CACHE_HOME", c.cache);
    EXPECT_EQ(UserPrivateFolder(), c.folder) << c.runtime.value_or("(unset)");
  }
}

// The per-user temporary folder has a name anyone can predict in a shared
// place: only a folder that is this user's alone is used.
TEST(FoldersTest, TemporaryFolderIsTheUsersAloneOrPassedOver) {
  orn::testing::Sandbox scratch;
  orn::testing::ScopedEnvironment environment;
  environment.Set(kRootVariable, std::nullopt);
  environment.Set("HOME", scratch.Path("home"));
  environment.Set("XDG_CACHE_HOME", std::nullopt);
  environment.Set("TMPDIR", scratch.Path("tmp"));
  const std::string shared = scratch.Path("tmp") + "/orn-" + std::to_string(getuid());
  const std::string own = scratch.Path("home") + "/.cache/orn/tmp";
  auto mode_of = [](const std::string& path) {
    struct stat info {};
    lstat(path.c_str(), &info);
    return info.st_mode & 07777;
  };

  EXPECT_EQ(GetFolder(Folder::Temp), shared);
  EXPECT_EQ(mode_of(shared), 0700u);
  chmod(shared.c_str(), 0777);  // ours but open: tightened
  EXPECT_EQ(GetFolder(Folder::Temp), shared);
  EXPECT_EQ(mode_of(shared), 0700u);

  std::filesystem::remove(shared);
  std::filesystem::create_directories(scratch.Path("elsewhere"));
  std::filesystem::create_directory_symlink(scratch.Path("elsewhere"), shared);  // a planted link
  EXPECT_EQ(GetFolder(Folder::Temp), own);
  EXPECT_EQ(mode_of(own), 0700u);

  if (getuid() == 0) {  // only root can plant a folder owned by another user here
    std::filesystem::remove(shared);
    std::filesystem::create_directory(shared);
    ASSERT_EQ(chown(shared.c_str(), 4242, 4242), 0);
    EXPECT_EQ(GetFolder(Folder::Temp), own);
  }
}

// The machine's folder when this account keeps it (or, not made yet, the
// folder it would be made in); an account's own stand-in otherwise.
TEST(FoldersTest, AMachineFolderIsUsedByTheAccountThatOwnsIt) {
  orn::testing::Sandbox sandbox;
  const std::string own = sandbox.Path("own");
  const std::string machine = sandbox.Path("machine/a/b");
  EXPECT_EQ(FolderForThisAccount(machine, own), machine) << "not there yet: the nearest parent is ours";
  std::filesystem::create_directories(machine);
  EXPECT_EQ(FolderForThisAccount(machine, own), machine);
  if (geteuid() != 0) GTEST_FAIL() << "needs root to hand a folder to another account";
  for (const char* folder : {"machine", "machine/a", "machine/a/b"}) {
    ASSERT_EQ(chown(sandbox.Path(folder).c_str(), 4242, 4242), 0);
  }
  EXPECT_EQ(FolderForThisAccount(machine, own), own);
  std::filesystem::remove(machine);
  EXPECT_EQ(FolderForThisAccount(machine, own), own) << "the parent it would be made in is another's";
  std::filesystem::remove(sandbox.Path("machine/a"));
  std::filesystem::create_directory_symlink(sandbox.Path("own"), sandbox.Path("machine/a"));
  ASSERT_EQ(lchown(sandbox.Path("machine/a").c_str(), 4242, 4242), 0);
  EXPECT_EQ(FolderForThisAccount(machine, own), own) << "a link another account planted is judged as its";
}

}  // namespace
}  // namespace orn::platform
