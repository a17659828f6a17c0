/*
 * Installs one downloaded package. It checks the package against its signature and the trust
 * settings, then extracts the archive into the working directory, either as its manifest directs
 * or whole. It runs the resulting command until that exits or shutdown is signalled. Unless
 * packages are kept, it then deletes the package, its signature, the files it listed and the
 * folders left empty. manifest_ is filled by ParseManifest in Install just before
 * ExtractByManifest reads it.
 */
#include "pollingengine/core/package_installer.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <system_error>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/ignore_result.h"
#include "platform/process.h"
#include "platform/text.h"
#include "transfer/log_text.h"

namespace orn::engine {
namespace fs = std::filesystem;

namespace {

constexpr const char* kManifestName = "manifest.xml";
constexpr const char* kDefaultInstaller = "NDU.EXE";

// rfind from position 0 tests only for kFolderEntryPrefix at the very start of the listed name.
bool IsFolderEntry(const std::string& listed) { return listed.rfind(transfer::kFolderEntryPrefix, 0) == 0; }

// The path quoted for the command interpreter.
std::string ShellQuoted(const std::string& path) {
  std::string quoted = "'";
  for (char c : path) {
    if (c == '\'') {
      // Single quotes stop all shell expansion; an embedded quote closes the string, adds an
      // escaped quote and reopens it, so a'b becomes 'a'\''b'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// The package's own folder candidate: the package path up to the first "."
// of its file name (a "." in a parent folder's name is not the package's).
std::string PackageFolderCandidate(const std::string& package_path) {
  fs::path path(package_path);
  std::string name = path.filename().string();
  size_t dot = name.find('.');
  // For example, /w/pkg.v2.zip gives /w/pkg, while /w/a.b/pkg has no dot in its file name and
  // gives no candidate.
  if (dot == std::string::npos) return {};
  return (path.parent_path() / name.substr(0, dot)).string();
}

}  // namespace

PackageInstaller::PackageInstaller(InstallSettings settings, transfer::TransferLog* log,
                                   const platform::ManualResetEvent* shutdown, WorkingFiles* working_files)
    : settings_(std::move(settings)), log_(log), shutdown_(shutdown), working_files_(working_files) {}

void PackageInstaller::Log(const std::string& line) {
  if (log_) log_->Write(line);
}

void PackageInstaller::Install(const std::string& package_path, const std::string& source_url) {
  // names stays empty for an untrusted package, so RemovePackage then deletes only the package and
  // its signature.
  std::vector<std::string> names;
  transfer::PackageCheck check = transfer::CheckPackage(
      settings_.trust, package_path, package_path + transfer::kSignatureSuffix, source_url);
  if (!check.trusted) {
    Log("Package not trusted: " + check.reason + ". It is neither opened nor run: " + transfer::LogText(package_path));
  } else {
    Log("Package trusted: " + check.reason);
    transfer::PackageArchive archive(transfer::ArchiveFormat::Zip, settings_.limits);
    OpenAndList(archive, package_path, &names);
    std::string command;
    const std::string& work = settings_.working_directory;
    std::string manifest_path;
    // An archive that failed to open also takes the else branch, where ExtractAllForNdu returns at
    // once and leaves no command.
    if (archive.IsOpen() && archive.Extract(kManifestName, work, &manifest_path)) {
      Log("Manifest found. Parsing...");
      transfer::ParseManifest(manifest_path, &manifest_);
      ExtractByManifest(archive, &command);
    } else {
      Log("Manifest not found. Extracting all files to working directory and defaulting to NDU.");
      ExtractAllForNdu(archive, names, &command);
    }
    archive.Close();
    // Each extraction step leaves command empty when nothing may run.
    if (!command.empty()) {
      RunCommand(command);
      // The line is written only after the wait ends, and also when the launch failed, since
      // RunCommand's answer is ignored.
      Log("Executing command: " + transfer::LogText(command));
    }
  }
  // Removal follows every outcome: rejected, unreadable or installed.
  if (!settings_.keep_packages) RemovePackage(package_path, names);
}

void PackageInstaller::OpenAndList(transfer::PackageArchive& archive, const std::string& package_path,
                                   std::vector<std::string>* names) {
  if (!archive.Open(package_path)) {
    Log("Package is not an archive that can be read: " + transfer::LogText(archive.last_error()));
    return;
  }
  std::vector<transfer::SkippedEntry> skipped;
  // A failed listing is only logged; the later steps go on with whatever names holds.
  if (!archive.List(names, &skipped)) {
    Log("Package archive could not be read to its end: " + transfer::LogText(archive.last_error()));
  }
  for (const transfer::SkippedEntry& entry : skipped) {
    Log("Archive entry skipped (" + entry.reason + "): " + transfer::LogText(entry.name));
  }
  // Expectations are registered only when the files will be removed afterwards; the manifest name
  // is always included because Install tries to extract it first.
  if (working_files_ && !settings_.keep_packages) {
    // What may land in the working directory: the manifest, or every entry.
    std::vector<std::string> files = {kManifestName};
    for (const std::string& name : *names) {
      if (!IsFolderEntry(name)) files.push_back(name);
    }
    working_files_->Expect(files);
  }
}

bool PackageInstaller::MayRunAfter(transfer::ExtractOutcome outcome, const transfer::PackageArchive& archive) {
  // Hitting an archive limit blocks running anything, while a plain failure is logged and the
  // command still runs with what was extracted.
  if (outcome == transfer::ExtractOutcome::LimitExceeded) {
    Log("Package extraction stopped: " + transfer::LogText(archive.last_error()) + ". Nothing is run.");
    return false;
  }
  if (outcome == transfer::ExtractOutcome::Failed) {
    Log("Package extraction failed: " + transfer::LogText(archive.last_error()));
  }
  return true;
}

void PackageInstaller::ExtractByManifest(transfer::PackageArchive& archive, std::string* command) {
  // Each manifest entry takes the first archive entry of its name.
  std::vector<bool> placed(manifest_.entries.size(), false);
  transfer::ExtractOutcome outcome = archive.ExtractEach([&](const std::string& name) {
    std::vector<std::string> folders;
    for (size_t i = 0; i < manifest_.entries.size(); ++i) {
      if (!placed[i] && platform::EqualsIgnoringCase(name, manifest_.entries[i].filename)) {
        placed[i] = true;
        folders.push_back(manifest_.entries[i].destpath);
      }
    }
    return folders;
  });
  if (!MayRunAfter(outcome, archive)) return;
  *command = manifest_.command;
}

void PackageInstaller::ExtractAllForNdu(transfer::PackageArchive& archive, const std::vector<std::string>& names,
                                        std::string* command) {
  if (!archive.IsOpen()) return;
  const std::string& work = settings_.working_directory;
  transfer::ExtractOutcome outcome =
      archive.ExtractEach([&](const std::string&) { return std::vector<std::string>{work}; });
  if (!MayRunAfter(outcome, archive)) return;
  for (const std::string& name : names) {
    if (IsFolderEntry(name) || !transfer::IsSafeEntryName(name)) continue;
    // The whole upper-cased path is searched, so the first regular file such as tools/ndu.exe.bak,
    // or one under a folder named NDU.EXE, also becomes the command.
    if (platform::AsciiUpper(name).find(kDefaultInstaller) == std::string::npos) continue;
    std::string path = work + platform::WithForwardSlashes(name);
    std::error_code ec;
    // The error_code form turns a missing or unreadable path into a skip instead of an exception.
    if (!fs::is_regular_file(path, ec)) continue;
    // It is run as a program, so it must be executable here.
    fs::permissions(path, fs::perms::owner_exec, fs::perm_options::add, ec);
    *command = ShellQuoted(path);
    return;
  }
}

bool PackageInstaller::RunCommand(const std::string& command) {
  platform::LaunchResult launch = platform::StartCommandLine(command, platform::LaunchOptions{});
  if (!launch.ok()) return false;
  // never is a local event that nothing sets, so without a shutdown event the wait lasts until the
  // process exits.
  platform::ManualResetEvent never;
  launch.process.WaitForExitOrEvent(shutdown_ ? *shutdown_ : never);
  return true;
}

void PackageInstaller::RemovePackage(const std::string& package_path, const std::vector<std::string>& names) {
  // The candidate comes from the package path, not the working directory, and is removed last,
  // only when it is an empty directory.
  std::string candidate = PackageFolderCandidate(package_path);
  platform::IgnoreResult(platform::MakeWritable(package_path), "the delete that follows tells");
  if (!platform::DeleteFileAt(package_path).ok()) Log("Failed to delete package file");
  const platform::FileStatus signature = platform::DeleteFileAt(package_path + transfer::kSignatureSuffix);
  // A missing signature file is not worth a line.
  if (!signature.ok() && signature.error != platform::FileError::NotFound) Log("Failed to delete signature file");

  const std::string& work = settings_.working_directory;
  std::set<std::string> folders;
  for (const std::string& listed : names) {
    bool is_folder = IsFolderEntry(listed);
    // Folder entries lose their prefix, and every name gets forward slashes before the safety
    // check.
    std::string name = platform::WithForwardSlashes(is_folder ? listed.substr(transfer::kFolderEntryPrefix.size()) : listed);
    // Names that IsSafeEntryName rejects are neither deleted nor recorded as folders.
    if (!transfer::IsSafeEntryName(name)) continue;
    // Every ancestor is recorded: a/b/c.txt records a/b and then a.
    for (fs::path parent = fs::path(name).parent_path(); !parent.empty(); parent = parent.parent_path()) {
      folders.insert(parent.string());
    }
    if (is_folder) {
      folders.insert(name);
      continue;
    }
    std::string path = work + name;
    std::error_code ec;
    fs::file_status status = fs::symlink_status(path, ec);
    // symlink_status looks at a link itself rather than its target; directories are left to the
    // folder pass below.
    if (ec || !fs::exists(status) || fs::is_directory(status)) continue;
    if (!fs::is_symlink(status)) {  // never change a link's target
      platform::IgnoreResult(platform::MakeWritable(path), "the delete that follows tells");
    }
    if (!platform::DeleteFileAt(path).ok()) Log("Failed to delete file");
  }
  // Folders the package created in the working directory go too when empty,
  // deepest first.
  std::vector<std::string> by_depth(folders.begin(), folders.end());
  // A child path is always longer than its parent, so sorting by length puts a/b before a.
  std::sort(by_depth.begin(), by_depth.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  std::error_code ec;
  for (const std::string& folder : by_depth) {
    std::string path = work + folder;
    // fs::remove deletes only an empty directory; a non-empty one fails into ec and stays.
    if (fs::is_directory(fs::symlink_status(path, ec))) fs::remove(path, ec);
  }
  if (!candidate.empty() && fs::is_directory(fs::symlink_status(candidate, ec))) fs::remove(candidate, ec);
}

}  // namespace orn::engine
