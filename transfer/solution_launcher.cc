#include "transfer/solution_launcher.h"

#include <filesystem>
#include <system_error>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/text.h"

namespace orn::transfer {
namespace fs = std::filesystem;

namespace {

constexpr const char* kManifestName = "manifest.xml";

std::string AfterLast(const std::string& text, const char* separators) {
  size_t cut = text.find_last_of(separators);
  return cut == std::string::npos ? text : text.substr(cut + 1);
}

// Copies one file over another, replacing it even when read-only.
bool CopyReplacing(const std::string& from, const std::string& to) {
  std::error_code error;
  fs::remove(to, error);
  return platform::CopyFileContents(from, to).ok();
}

}  // namespace

SolutionLauncher::SolutionLauncher(PackageTrust trust, ArchiveLimits limits)
    : trust_(std::move(trust)), limits_(limits), destination_(platform::GetFolder(platform::Folder::Executable) + "/") {}

bool SolutionLauncher::Fail(std::string why) {
  failure_ = std::move(why);
  return false;
}

bool SolutionLauncher::LaunchSolution() {
  failure_.clear();
  if (source_.empty() || destination_.empty()) return Fail("no source or destination folder");
  std::string folder = destination_;
  if (folder.back() != '/' && folder.back() != '\\') folder += '/';
  if (!Fetch(folder)) return false;
  PackageCheck check = CheckPackage(trust_, target_, target_ + kSignatureSuffix, copy_ ? std::string() : source_);
  if (!check.trusted) return Fail("the solution is not trusted: " + check.reason);
  if (!Unpack(folder)) return false;
  if (manifest_.command.empty()) return Fail("the solution's manifest names no command");
  platform::LaunchResult launch = platform::StartCommandLine(manifest_.command, platform::LaunchOptions{});
  if (!launch.ok()) return Fail("the command did not start");
  return true;
}

bool SolutionLauncher::Fetch(const std::string& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (copy_) {
    target_ = folder + AfterLast(source_, "\\/");
    if (!CopyReplacing(source_, target_)) return Fail("cannot copy " + source_);
    std::string signature = source_ + kSignatureSuffix;
    if (fs::exists(signature, error)) CopyReplacing(signature, target_ + kSignatureSuffix);
    return true;
  }
  target_ = folder + AfterLast(source_, "/");
  client_.SetUrl(source_);
  client_.SetOutputFile(target_);
  if (!client_.DownloadFile()) return Fail("cannot download " + source_);
  fs::remove(target_ + kSignatureSuffix, error);  // never judge by an older file
  client_.SetUrl(source_ + kSignatureSuffix);
  client_.SetOutputFile(target_ + kSignatureSuffix);
  client_.DownloadFile(client_.settings().max_signature_bytes);  // a missing signature is the check's to judge
  return true;
}

// Two passes with the package's folder as base: the manifest first, then
// every other member to its manifest folder (the last entry naming it) or
// the base folder.
bool SolutionLauncher::Unpack(const std::string& base) {
  PackageArchive archive(ArchiveFormat::Cabinet, limits_);
  if (!archive.Open(target_)) return Fail("not a cabinet: " + archive.last_error());
  manifest_.Clear();
  std::string manifest_path;
  if (archive.Extract(kManifestName, base, &manifest_path)) ParseManifest(manifest_path, &manifest_);
  ExtractOutcome outcome = archive.ExtractEach([&](const std::string& name) -> std::vector<std::string> {
    if (platform::EqualsIgnoringCase(name, kManifestName)) return {};
    std::string folder = base;
    for (const ManifestFile& entry : manifest_.entries) {
      if (platform::EqualsIgnoringCase(entry.filename, name)) folder = entry.destpath;
    }
    return {folder};
  });
  if (outcome != ExtractOutcome::Ok) return Fail("the cabinet did not unpack: " + archive.last_error());
  return true;
}

}  // namespace orn::transfer
