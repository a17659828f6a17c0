// Installing a 50 MB package of 1,000 files (no manifest: everything is
// unpacked into the working directory) against "bsdtar -xf" of the same
// archive in the same run.
#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "platform/process.h"
#include "platform/testing/sandbox.h"
#include "pollingengine/core/package_installer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFiles = 1000;
constexpr size_t kFileBytes = 50 * 1000;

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
  std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(), &archive_write_free);
  archive_write_set_format_zip(writer.get());
  archive_write_open_filename(writer.get(), path.c_str());
  std::mt19937 random(42);
  std::string content(kFileBytes, ' ');
  for (int i = 0; i < kFiles; ++i) {
    for (char& c : content) c = static_cast<char>('a' + random() % 20);
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), &archive_entry_free);
    std::string name = "dir" + std::to_string(i % 10) + "/file" + std::to_string(i) + ".dat";
    archive_entry_set_pathname(entry.get(), name.c_str());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    archive_entry_set_size(entry.get(), static_cast<la_int64_t>(content.size()));
    archive_write_header(writer.get(), entry.get());
    archive_write_data(writer.get(), content.data(), content.size());
  }
  archive_write_close(writer.get());
}

}  // namespace

int main() {
  orn::testing::Sandbox sandbox;
  std::string source = sandbox.Path("package.zip");
  WritePackage(source);
  std::string key = sandbox.Path("k.pem"), pub = sandbox.Path("k.pub"), error;
  orn::transfer::GenerateKeyPair(key, pub, &error);
  orn::transfer::SignFile(key, source, source + ".sig", &error);

  std::string work = sandbox.Path("work") + "/";
  auto fresh = [&] {
    fs::remove_all(work);
    fs::create_directories(work);
    fs::copy_file(source, work + "package.zip");
    fs::copy_file(source + ".sig", work + "package.zip.sig");
  };
  double bsdtar = BestSeconds(5, fresh, [&] {
    orn::platform::LaunchResult launch =
        orn::platform::StartProgram("bsdtar", {"-xf", work + "package.zip", "-C", work});
    launch.process.WaitForExit(std::chrono::minutes(5));
  });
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
  if (!fs::exists(work + "dir9/file999.dat")) std::fprintf(stderr, "installation incomplete\n");

  std::printf("install_package: %d files, %.0f MB unpacked, %.1f MB archive\n", kFiles,
              kFiles * kFileBytes / 1e6, fs::file_size(source) / 1e6);
  std::printf("  bsdtar -xf:                       %8.1f ms\n", bsdtar * 1e3);
  std::printf("  install (signature + extraction): %8.1f ms  ratio %.2f\n", engine_signed * 1e3, engine_signed / bsdtar);
  std::printf("  install (extraction only):        %8.1f ms  ratio %.2f (target <= 1.3)\n", engine_extract * 1e3,
              engine_extract / bsdtar);
  return 0;
}
