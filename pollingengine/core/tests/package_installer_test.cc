/*
 * Tests PackageInstaller::Install, which takes a downloaded zip with its detached .sig and acts
 * only when the signature verifies against a configured publisher key. A trusted package with a
 * manifest.xml has the named files copied into expanded folders and its command run. Without a
 * manifest everything is extracted and Setup/ndu.exe is run when present. Each test builds and
 * signs a package in a sandboxed working directory, calls Install, and then inspects the target
 * folders, a marker file the command appends to, the recorded log and the files left behind.
 * Untrusted, hostile and non-zip packages must run nothing, and a shutdown must end the wait for a
 * running command.
 */
#include "pollingengine/core/package_installer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/testing/recording_log.h"
#include "platform/testing/sandbox.h"
#include "platform/testing/test_archives.h"

namespace orn::engine {
namespace {
namespace fs = std::filesystem;
using orn::testing::ArchiveItem;
using orn::testing::ManifestXml;
using orn::testing::ReadTextFile;
using orn::testing::WriteZip;

class PackageInstallerTest : public ::testing::Test {
 protected:
  // Two key pairs are made: k is the publisher key listed in the settings, and o is a valid key
  // the installer has not been told to trust.
  void SetUp() override {
    work_ = sandbox_.Path("work") + "/";
    fs::create_directories(work_);
    // The package is always pkg123.zip, with its signature beside it as pkg123.zip.sig, the names
    // WorkFiles later expects.
    package_ = work_ + "pkg123.zip";
    marker_ = sandbox_.Path("marker");
    std::string error;
    ASSERT_TRUE(transfer::GenerateKeyPair(sandbox_.Path("k.pem"), sandbox_.Path("k.pub"), &error));
    ASSERT_TRUE(transfer::GenerateKeyPair(sandbox_.Path("o.pem"), sandbox_.Path("o.pub"), &error));
    settings_.working_directory = work_;
    settings_.trust.publisher_key_files = {sandbox_.Path("k.pub")};
  }

  // Writes the items as the package and signs it; passing "o.pem" gives a package signed by the
  // untrusted key.
  void MakePackage(const std::vector<ArchiveItem>& items, const char* key = "k.pem") {
    WriteZip(package_, items);
    Sign(key);
  }
  void Sign(const char* key) {
    std::string error;
    ASSERT_TRUE(transfer::SignFile(sandbox_.Path(key), package_, package_ + ".sig", &error));
  }
  // A new installer per call, but it shares the fixture's log and shutdown event, so log lines
  // build up across the calls of one test.
  void Install() {
    PackageInstaller installer(settings_, &log_, &shutdown_);
    installer.Install(package_, "http://server/pkg123.zip");
  }
  // The command appends "ran" to the marker, so reading exactly "ran\n" also proves it ran just
  // once.
  std::string MarkerCommand() const { return "echo ran >> " + marker_; }
  bool Ran() const { return fs::exists(marker_); }
  // Files left in the working directory.
  std::vector<std::string> WorkFiles() const {
    std::vector<std::string> files;
    // Recursive, so extracted folders and their contents count as files left; the paths are made
    // relative and sorted so comparisons do not depend on directory order.
    for (const auto& item : fs::recursive_directory_iterator(work_)) {
      files.push_back(fs::relative(item.path(), work_).string());
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  orn::testing::Sandbox sandbox_;
  std::string work_, package_, marker_;
  InstallSettings settings_;
  orn::testing::RecordingLog<transfer::TransferLog> log_;
  platform::ManualResetEvent shutdown_;
};

TEST_F(PackageInstallerTest, ManifestPlacesFilesRunsTheCommandAndCleansUp) {
  MakePackage({{"msg.xml", "<message><title>T</title></message>"},
               {"tool.dat", "tool"},
               {"manifest.xml", ManifestXml({{"MSG.XML", "%messages%"}, {"tool.dat", "%windir%\\system32\\"},
                                             {"tool.dat", "%temp%sub\\"}, {"missing.txt", "%temp%"}},
                                            MarkerCommand())}});
  Install();
  EXPECT_EQ(ReadTextFile(platform::MessageFolderPath() + "/msg.xml"), "<message><title>T</title></message>");
  EXPECT_EQ(ReadTextFile(platform::GetFolder(platform::Folder::System) + "/tool.dat"), "tool");
  EXPECT_EQ(ReadTextFile(platform::GetFolder(platform::Folder::Temp) + "/sub/tool.dat"), "tool");
  EXPECT_EQ(ReadTextFile(marker_), "ran\n");
  std::vector<std::string> lines = log_.lines();
  // lines[1] pins the manifest line as the second one logged, and the command line must come last,
  // after all files are placed.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1], "Manifest found. Parsing...");
  EXPECT_EQ(lines.back(), "Executing command: " + MarkerCommand());
  EXPECT_TRUE(WorkFiles().empty());  // package, signature and manifest removed
}

TEST_F(PackageInstallerTest, ManifestStoredInAnotherCaseIsTheOneParsed) {
  // A manifest left over from an earlier package must not be taken instead.
  platform::WriteFileAtomically(work_ + "manifest.xml", ManifestXml({}, "echo stale >> " + marker_));
  // The package stores its manifest as Manifest.XML, and that is the one obeyed: the marker must
  // read "ran", which also shows the stale command never appended "stale".
  MakePackage({{"msg.xml", "<message><title>T</title></message>"},
               {"Manifest.XML", ManifestXml({{"msg.xml", "%messages%"}}, MarkerCommand())}});
  Install();
  EXPECT_EQ(ReadTextFile(platform::MessageFolderPath() + "/msg.xml"), "<message><title>T</title></message>");
  EXPECT_EQ(ReadTextFile(marker_), "ran\n");
}

TEST_F(PackageInstallerTest, KeepPackagesLeavesTheWorkingFiles) {
  settings_.keep_packages = true;
  // The third argument false gives a manifest with no command element, as the check below relies
  // on.
  MakePackage({{"manifest.xml", ManifestXml({}, "", false)}});
  Install();
  // With keep_packages the package, its signature and the extracted manifest all stay.
  EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"manifest.xml", "pkg123.zip", "pkg123.zip.sig"}));
  EXPECT_FALSE(log_.Contains("Executing command"));  // no command element: nothing runs
}

TEST_F(PackageInstallerTest, WithoutManifestEverythingIsExtractedAndNduRuns) {
  // ndu.exe is stored with mode 0644 and is still expected to run; its path is logged quoted and
  // prefixed with the working directory.
  MakePackage({{"Setup/", "", ArchiveItem::Folder},
               {"Setup/ndu.exe", "#!/bin/sh\n" + MarkerCommand() + "\n", ArchiveItem::File, 0644},
               {"readme.txt", "r"}});
  settings_.keep_packages = true;
  Install();
  EXPECT_TRUE(log_.Contains("Manifest not found. Extracting all files to working directory and defaulting to NDU."));
  EXPECT_TRUE(log_.Contains("Executing command: '" + work_ + "Setup/ndu.exe'"));
  EXPECT_TRUE(Ran());
  EXPECT_TRUE(fs::exists(work_ + "readme.txt"));
}

// Without a manifest or Setup/ndu.exe nothing runs, and with keep_packages off every extracted
// file and folder is removed.
TEST_F(PackageInstallerTest, WithoutManifestOrNduNothingRunsAndAllIsRemoved) {
  MakePackage({{"docs/", "", ArchiveItem::Folder}, {"docs/a.txt", "a"}, {"b.txt", "b"}});
  Install();
  EXPECT_FALSE(log_.Contains("Executing command"));
  EXPECT_TRUE(WorkFiles().empty());
}

// Every case must stop before the archive is opened: no Manifest line is logged, nothing reaches
// the message folder, nothing runs and the working directory ends empty.
TEST_F(PackageInstallerTest, UntrustedPackagesAreNeitherOpenedNorRun) {
  std::vector<ArchiveItem> items{{"manifest.xml", ManifestXml({{"msg.xml", "%messages%"}}, MarkerCommand())},
                                 {"msg.xml", "<message/>"}};
  struct Case {
    const char* name;
    std::function<void()> prepare;
  } cases[] = {
      {"unsigned", [&] { WriteZip(package_, items); }},
      {"other key", [&] { MakePackage(items, "o.pem"); }},
      {"tampered", [&] { MakePackage(items); WriteZip(package_, {{"msg.xml", "<message>evil</message>"}}); }},
      {"truncated signature", [&] { MakePackage(items); orn::testing::WriteTextFile(package_ + ".sig", "short"); }},
  };
  for (const Case& c : cases) {
    // Each case overwrites the package in place: "tampered" swaps the zip after it was signed, and
    // "truncated signature" replaces a good signature with a short file.
    c.prepare();
    Install();
    EXPECT_TRUE(log_.Contains("Package not trusted")) << c.name;
    EXPECT_FALSE(log_.Contains("Manifest")) << c.name;
    EXPECT_FALSE(Ran()) << c.name;
    EXPECT_FALSE(fs::exists(platform::MessageFolderPath() + "/msg.xml")) << c.name;
    EXPECT_TRUE(WorkFiles().empty()) << c.name;
  }
}

// Three archives reach outside the working directory or its limits: ".." names next to an
// otherwise ordinary NDU.EXE, an NDU.EXE stored as a symbolic link to the marker, and the bomb
// NDU.EXE given 40ull << 20 as its last field.
TEST_F(PackageInstallerTest, HostileArchivesWriteNothingOutsideAndRunNothing) {
  std::string outside = sandbox_.Path("outside.txt");
  orn::testing::WriteTextFile(outside, "keep");
  struct Case {
    const char* name;
    std::vector<ArchiveItem> items;
  } cases[] = {
      {"zip slip", {{"../outside.txt", "bad"}, {"../../escape.txt", "bad"}, {"NDU.EXE", "#!/bin/sh\n" + MarkerCommand()}}},
      {"symlink", {{"NDU.EXE", marker_, ArchiveItem::Symlink}}},
      {"bomb", {{"NDU.EXE", "#!/bin/sh\n" + MarkerCommand() + "\n", ArchiveItem::File, 0755, 40ull << 20}}},
  };
  // The bomb case is measured against this ratio of 50, and its stop is logged as "Package
  // extraction stopped".
  settings_.limits.max_compression_ratio = 50;
  for (const Case& c : cases) {
    MakePackage(c.items);
    Install();
    // The file outside is rewritten by none of the cases, and escape.txt two levels up is never
    // created.
    EXPECT_EQ(ReadTextFile(outside), "keep") << c.name;
    EXPECT_FALSE(fs::exists(sandbox_.Path("escape.txt"))) << c.name;
    EXPECT_TRUE(WorkFiles().empty()) << c.name;
  }
  // The zip-slip package's own NDU.EXE is safe and runs; the others never run.
  EXPECT_EQ(ReadTextFile(marker_), "ran\n");
  EXPECT_TRUE(log_.Contains("Package extraction stopped"));
}

// A signed HTML body passes the trust check and reaches the archive reader, which treats it as a
// package without a manifest; it runs nothing and is still removed.
TEST_F(PackageInstallerTest, PackagesThatAreNotZipsRunNothingAndAreRemoved) {
  orn::testing::WriteTextFile(package_, "<html>not a package</html>");
  // Signed with the trusted key so the test reaches the reading step instead of stopping at trust.
  Sign("k.pem");
  Install();
  EXPECT_TRUE(log_.Contains("Manifest not found"));
  EXPECT_FALSE(log_.Contains("Executing command"));
  EXPECT_TRUE(WorkFiles().empty());
}

// Shutdown is set 300 ms into an eight-second command. Install must return within five seconds, so
// the wait ends on the event rather than on the child, and the working files are still removed.
TEST_F(PackageInstallerTest, ShutdownEndsTheWaitForTheCommand) {
  // The command outlives the test by a few seconds, its output detached.
  MakePackage({{"manifest.xml", ManifestXml({}, "exec sleep 8 >/dev/null 2>&1")}});
  std::thread stopper([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    shutdown_.Set();
  });
  auto start = std::chrono::steady_clock::now();
  Install();
  stopper.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(log_.Contains("Executing command: exec sleep 8"));
  EXPECT_TRUE(WorkFiles().empty());  // the removal step still ran
}

// Skipped entries are logged by name with control characters escaped, so a newline in a name
// cannot start a second log line.
TEST_F(PackageInstallerTest, WhatIsNotExtractedIsLoggedByName) {
  struct Case {
    const char* kind;
    std::vector<ArchiveItem> items;
    std::string expected_line;
  } cases[] = {
      {"link", {{"msg.xml", "m"}, {"evil\nlink", "/etc", ArchiveItem::Symlink}},
       "Archive entry skipped (a link): evil\\nlink"},
      {"traversal", {{"../up.txt", "bad"}},
       "Archive entry skipped (an absolute name, a drive or a \"..\" component): ../up.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    MakePackage(c.items);
    Install();
    EXPECT_TRUE(log_.Contains(c.expected_line));
  }
  // A file that is no archive at all logs the read failure and then takes the no-manifest path.
  orn::testing::WriteTextFile(package_, "this is no archive at all");
  Sign("k.pem");
  Install();
  EXPECT_TRUE(log_.Contains("Package is not an archive that can be read: "));
  EXPECT_TRUE(log_.Contains("Manifest not found. Extracting all files to working directory and defaulting to NDU."));
}

}  // namespace
}  // namespace orn::engine
