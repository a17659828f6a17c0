// Installing a 50 MB package of 1,000 files (no manifest: everything is
// unpacked into the working directory) against "bsdtar -xf" of the same
// archive in the same run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "platform/process.h"
#include "platform/testing/sandbox.h"
#include "platform/testing/test_archives.h"
#include "pollingengine/core/package_installer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// 1,000 files of 50,000 bytes each make the 50,000,000 bytes that the summary line prints as 50 MB
// unpacked.
constexpr int kFiles = 1000;
constexpr size_t kFileBytes = 50 * 1000;

// prepare runs before the clock starts, so resetting the work folder is never counted. The result
// is the shortest of the runs in seconds. The start value of 1e9 is beaten by any real run, and it
// is what comes back when runs is 0.
double BestSeconds(int runs, const std::function<void()>& prepare, const std::function<void()>& run) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    prepare();
    auto start = Clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

// Text-like content that deflate halves, as message packages do.
void WritePackage(const std::string& path) {
  // The fixed seed makes every package identical, whether --make writes it or main writes it
  // in-process.
  std::mt19937 random(42);
  std::vector<orn::testing::ArchiveItem> items(kFiles);
  for (int i = 0; i < kFiles; ++i) {
    // i % 10 spreads the files over dir0 to dir9. File 999 lands in dir9 (999 % 10 = 9), which is
    // the file the completeness checks look for.
    items[i].name = "dir" + std::to_string(i % 10) + "/file" + std::to_string(i) + ".dat";
    items[i].content.resize(kFileBytes);
    // Each byte is one of the 20 letters 'a' to 't'.
    for (char& c : items[i].content) c = static_cast<char>('a' + random() % 20);
  }
  orn::testing::WriteZip(path, items);
}

// One installation of an existing package, for timing from outside.
int InstallOnce(const std::string& package, const std::string& work, const std::string& public_key) {
  // The result is judged by whether the last file exists afterwards, not by anything Install
  // returns. work must end with a separator because paths are appended to it.
  orn::engine::InstallSettings settings;
  settings.working_directory = work;
  settings.keep_packages = true;
  settings.trust.publisher_key_files = {public_key};
  orn::engine::PackageInstaller installer(settings, nullptr, nullptr);
  installer.Install(package, "http://server.example/package.zip");
  return fs::exists(work + "dir9/file999.dat") ? 0 : 1;
}

}  // namespace

// Without arguments: prepares, times and prints the ratios.
// --make FOLDER: writes FOLDER/package.zip, its signature and FOLDER/k.pub.
// --install FOLDER WORK: installs FOLDER/package.zip into WORK/ once.
int main(int argc, char** argv) {
  // The program name is dropped, so args[0] is the first real argument.
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "--make") {
    std::string error;
    WritePackage(args[1] + "/package.zip");
    orn::transfer::GenerateKeyPair(args[1] + "/k.pem", args[1] + "/k.pub", &error);
    return orn::transfer::SignFile(args[1] + "/k.pem", args[1] + "/package.zip", args[1] + "/package.zip.sig", &error)
               ? 0 : 1;
  }
  if (args.size() == 3 && args[0] == "--install") {
    return InstallOnce(args[1] + "/package.zip", args[2] + "/", args[1] + "/k.pub");
  }
  orn::testing::Sandbox sandbox;
  std::string source = sandbox.Path("package.zip");
  WritePackage(source);
  std::string key = sandbox.Path("k.pem"), pub = sandbox.Path("k.pub"), error;
  orn::transfer::GenerateKeyPair(key, pub, &error);
  orn::transfer::SignFile(key, source, source + ".sig", &error);

  // The trailing "/" is needed because every path below is built by plain concatenation.
  std::string work = sandbox.Path("work") + "/";
  // Runs before every timed run of all three measures. It deletes earlier output and puts back
  // only the package and its signature, so each run starts from the same folder.
  auto fresh = [&] {
    fs::remove_all(work);
    fs::create_directories(work);
    fs::copy_file(source, work + "package.zip");
    fs::copy_file(source + ".sig", work + "package.zip.sig");
  };
  // The bsdtar time includes starting the process and waiting for it to exit, bounded at five
  // minutes.
  double bsdtar = BestSeconds(5, fresh, [&] {
    orn::platform::LaunchResult launch =
        orn::platform::StartProgram("bsdtar", {"-xf", work + "package.zip", "-C", work});
    launch.process.WaitForExit(std::chrono::minutes(5));
  });
  // With true, the publisher key is given, so the signature is checked. With false, no key file is
  // set and trust_transport is set instead, which is the extraction-only case in the printout.
  auto install = [&](bool signed_check) {
    orn::engine::InstallSettings settings;
    settings.working_directory = work;
    settings.keep_packages = true;  // bsdtar removes nothing either
    if (signed_check) settings.trust.publisher_key_files = {pub};
    settings.trust.trust_transport = !signed_check;
    orn::engine::PackageInstaller installer(settings, nullptr, nullptr);
    installer.Install(work + "package.zip", "https://server.example/package.zip");
  };
  double engine_signed = BestSeconds(5, fresh, [&] { install(true); });
  double engine_extract = BestSeconds(5, fresh, [&] { install(false); });
  // Only the last measure's output is still in work here, because fresh cleared the earlier ones.
  if (!fs::exists(work + "dir9/file999.dat")) std::fprintf(stderr, "installation incomplete\n");

  std::printf("install_package: %d files, %.0f MB unpacked, %.1f MB archive\n", kFiles,
              kFiles * kFileBytes / 1e6, fs::file_size(source) / 1e6);
  std::printf("  bsdtar -xf:                       %8.1f ms\n", bsdtar * 1e3);
  std::printf("  install (signature + extraction): %8.1f ms  ratio %.2f\n", engine_signed * 1e3, engine_signed / bsdtar);
  // Both ratios divide by bsdtar's best time. For example, 130 ms against 100 ms prints 1.30, the
  // edge of the target.
  std::printf("  install (extraction only):        %8.1f ms  ratio %.2f (target <= 1.3)\n", engine_extract * 1e3,
              engine_extract / bsdtar);
  return 0;
}
