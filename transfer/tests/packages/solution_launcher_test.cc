/*
 * Tests the solution launcher and the DLL registration routine. The fixture builds a cabinet with
 * gcab from named files, dates each member a month back, and signs it with a key pair made for
 * each test. Only that pair's public key is given to the launcher as trust. Each manifest's
 * command writes a marker file, so a test can see whether the command ran. The success tests check
 * that the cabinet is copied or downloaded, that the manifest's file is placed and the others are
 * extracted with their times kept, and that the command runs. The failure cases check that nothing
 * starts, and the registration test maps each path and entry name to its result code.
 */
#include "transfer/solution_launcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/folders.h"
#include "platform/testing/loopback_server.h"
#include "platform/testing/sandbox.h"
#include "platform/testing/test_archives.h"
#include "transfer/dll_registration.h"

namespace orn::transfer {
namespace {
namespace fs = std::filesystem;
using orn::testing::ReadTextFile;
using orn::testing::WriteTextFile;

class SolutionLauncherTest : public ::testing::Test {
 protected:
  // dest_ ends in "/" so tests can append file names to it. ASSERT stops SetUp, and so the test,
  // if the key pair cannot be made.
  void SetUp() override {
    source_dir_ = sandbox_.Path("source");
    dest_ = sandbox_.Path("dest") + "/";
    fs::create_directories(source_dir_ + "/files");
    std::string error;
    ASSERT_TRUE(GenerateKeyPair(sandbox_.Path("k.pem"), sandbox_.Path("k.pub"), &error));
    trust_.publisher_key_files = {sandbox_.Path("k.pub")};
    marker_ = sandbox_.Path("marker");
  }

  // Packs the files (name, content) into source/follow.cab with gcab and signs it.
  std::string MakeCabinet(const std::vector<std::pair<std::string, std::string>>& files, bool sign = true) {
    std::string names;
    for (const auto& [name, content] : files) {
      std::string path = source_dir_ + "/files/" + name;
      WriteTextFile(path, content);
      // Members are dated thirty days back, so the drift check after extraction can tell a kept
      // member time from the moment of extraction.
      fs::last_write_time(path, member_time_);
      names += " '" + name + "'";
    }
    std::string cab = source_dir_ + "/follow.cab";
    // Removes any earlier cabinet, since one test may call MakeCabinet more than once.
    fs::remove(cab);
    // The command runs from the files folder so the cabinet stores bare names. Each name is quoted
    // with a leading space, so {"manifest.xml", "tool.dat"} becomes " 'manifest.xml' 'tool.dat'".
    std::string command = "cd '" + source_dir_ + "/files' && gcab -c '" + cab + "'" + names + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    // With sign false no signature is written here; the "unsigned" failure case relies on this.
    if (sign) {
      std::string error;
      EXPECT_TRUE(SignFile(sandbox_.Path("k.pem"), cab, cab + ".sig", &error));
    }
    return cab;
  }

  std::string Manifest(const std::string& command) const {
    // The manifest places TOOL.DAT under %temp%sol\. The success test expects the member named
    // tool.dat to arrive there.
    return orn::testing::ManifestXml({{"TOOL.DAT", "%temp%sol\\"}}, command);
  }

  bool WaitForMarker() const {
    // Polls up to 100 times at 50 ms, about five seconds, because the marker may appear after
    // LaunchSolution returns. The last exists check covers the final wait.
    for (int i = 0; i < 100 && !fs::exists(marker_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return fs::exists(marker_);
  }

  orn::testing::Sandbox sandbox_;
  std::string source_dir_, dest_, marker_;
  PackageTrust trust_;
  fs::file_time_type member_time_ = fs::file_time_type::clock::now() - std::chrono::hours(24 * 30);
};

TEST_F(SolutionLauncherTest, CopiedCabinetIsUnpackedByItsManifestAndStarted) {
  std::string cab = MakeCabinet({{"manifest.xml", Manifest("echo ran > " + marker_)},
                                 {"tool.dat", "tool"},
                                 {"readme.txt", "readme"}});
  // A stale, read-only tool.dat already sits at the place. Reading "tool" afterwards shows that
  // placing overwrites it.
  std::string placed = platform::GetFolder(platform::Folder::Temp) + "/sol/tool.dat";
  fs::create_directories(fs::path(placed).parent_path());
  WriteTextFile(placed, "old");
  fs::permissions(placed, fs::perms::owner_read);

  SolutionLauncher launcher(trust_);
  launcher.SetCopy(true);
  launcher.SetDestinationFolder(dest_);
  launcher.SetSource(cab);
  ASSERT_TRUE(launcher.LaunchSolution()) << launcher.failure();
  // The target is the destination folder plus the cabinet's own file name.
  EXPECT_EQ(launcher.target_path(), dest_ + "follow.cab");
  EXPECT_EQ(ReadTextFile(placed), "tool");
  EXPECT_EQ(ReadTextFile(dest_ + "readme.txt"), "readme");
  EXPECT_TRUE(fs::exists(dest_ + "manifest.xml"));
  // A member the manifest places goes only to its place, not also to the destination.
  EXPECT_FALSE(fs::exists(dest_ + "tool.dat"));
  auto drift = fs::last_write_time(dest_ + "readme.txt") - member_time_;
  // Three seconds of tolerance allows for the coarse member times a cabinet stores.
  EXPECT_LT(std::chrono::abs(drift), std::chrono::seconds(3));
  EXPECT_TRUE(WaitForMarker());
}

TEST_F(SolutionLauncherTest, DownloadedCabinetWithItsSignature) {
  std::string cab = MakeCabinet({{"manifest.xml", Manifest("echo ran > " + marker_)}, {"tool.dat", "t"}});
  testing::LoopbackServer server;
  // Mounting the whole source folder serves both follow.cab and follow.cab.sig; the signature must
  // be fetched as well.
  server.routes().set_mount_point("/", source_dir_);
  server.Start();
  SolutionLauncher launcher(trust_);
  // The folder is given without a trailing separator, yet the checks below use dest_, which has
  // one.
  launcher.SetDestinationFolder(sandbox_.Path("dest"));  // a separator is added
  launcher.SetSource(server.Url("/follow.cab"));
  ASSERT_TRUE(launcher.LaunchSolution()) << launcher.failure();
  EXPECT_TRUE(fs::exists(dest_ + "follow.cab.sig"));
  EXPECT_TRUE(WaitForMarker());
}

TEST_F(SolutionLauncherTest, FailuresStartNothing) {
  struct Case {
    const char* name;
    std::function<std::string()> make;  // answers the source
    bool copy;
  } cases[] = {
      {"empty source", [] { return std::string(); }, true},
      {"missing file", [this] { return source_dir_ + "/none.cab"; }, true},
      {"unsigned", [this] { return MakeCabinet({{"manifest.xml", Manifest("echo ran > " + marker_)}}, false); }, true},
      {"not a cabinet",
       [this] {
         // A zip is written under the cabinet's name and signed with the trusted key, so only the
         // archive format is wrong.
         std::string zip = source_dir_ + "/follow.cab";
         orn::testing::WriteZip(zip, {{"manifest.xml", Manifest("echo ran > " + marker_)}});
         std::string error;
         SignFile(sandbox_.Path("k.pem"), zip, zip + ".sig", &error);
         return zip;
       },
       true},
      {"no command", [this] { return MakeCabinet({{"manifest.xml", orn::testing::ManifestXml({}, "", false)}}); }, true},
      {"download refused", [] { return std::string("http://127.0.0.1:1/follow.cab"); }, false},
  };
  for (const Case& c : cases) {
    // Clears the destination so a manifest left by an earlier case cannot count for this one.
    fs::remove_all(dest_);
    SolutionLauncher launcher(trust_);
    launcher.SetCopy(c.copy);
    launcher.SetDestinationFolder(dest_);
    launcher.SetSource(c.make());
    EXPECT_FALSE(launcher.LaunchSolution()) << c.name;
    EXPECT_FALSE(launcher.failure().empty()) << c.name;
    // Passes when no manifest was extracted. The "no command" case is excused, because its valid
    // cabinet may be unpacked before the missing command is found.
    EXPECT_FALSE(fs::exists(dest_ + "manifest.xml") && std::string(c.name) != "no command") << c.name;
  }
  // Waits 200 ms so that any command started by mistake has time to write the marker.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(marker_));
}

// The test library exports DllRegisterServer, which returns 0, and DllUnregisterServer, which
// returns a failure value. It has no DllInstall. A folder path counts as a missing file, and a
// text file cannot be loaded.
TEST(DllRegistrationTest, ResultCodes) {
  orn::testing::Sandbox sandbox;
  std::string bin = orn::testing::BinDir();
  WriteTextFile(sandbox.Path("text.so"), "not a library");
  struct Case {
    std::string path;
    const char* entry;
    int result;
  } cases[] = {
      {bin + "/liborn_test_registration.so", "DllRegisterServer", kDllEntrySucceeded},
      {"", "DllRegisterServer", kDllNoPath},
      {sandbox.Path("none.so"), "DllRegisterServer", kDllFileMissing},
      {sandbox.root(), "DllRegisterServer", kDllFileMissing},
      {sandbox.Path("text.so"), "DllRegisterServer", kDllNotLoadable},
      {bin + "/liborn_test_registration.so", "DllInstall", kDllEntryMissing},
      {bin + "/liborn_test_registration.so", "DllUnregisterServer", kDllEntryFailed},
  };
  for (const Case& c : cases) EXPECT_EQ(RunDllRegistration(c.path, c.entry), c.result) << c.path << " " << c.entry;
}

}  // namespace
}  // namespace orn::transfer
