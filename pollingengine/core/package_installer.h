// PackageInstaller: installs one downloaded message package. The package is
// opened only when it passes the trust check; then its manifest places the
// files and names the install command (without a manifest everything goes to
// the working directory and the package's NDU.EXE runs). The command's wait
// ends when the shutdown event is set. Afterwards the package and what it
// unpacked into the working directory are removed, unless kept.
#pragma once

#include <string>
#include <vector>

#include "platform/event.h"
#include "pollingengine/core/working_files.h"
#include "transfer/download_client.h"
#include "transfer/package_archive.h"
#include "transfer/package_manifest.h"
#include "transfer/package_signature.h"

namespace orn::engine {

struct InstallSettings {
  std::string working_directory;  // prefix of every working file, ends with "/"
  bool keep_packages = false;
  transfer::PackageTrust trust;
  transfer::ArchiveLimits limits;
};

// Trust and limits from the machine settings (see transfer/package_settings.h);
// the caller fills the working directory and the keep flag.
InstallSettings ReadInstallSettings(std::string working_directory, bool keep_packages);

class PackageInstaller {
 public:
  // log, shutdown and working_files may be null; working_files records what
  // a package is about to unpack into the working directory.
  PackageInstaller(InstallSettings settings, transfer::TransferLog* log,
                   const platform::ManualResetEvent* shutdown, WorkingFiles* working_files = nullptr);

  // Installs the package downloaded from source_url; its signature lies at
  // package_path + ".sig". Everything is logged; nothing is answered.
  void Install(const std::string& package_path, const std::string& source_url);

  // The manifest of the last package installed.
  const transfer::PackageManifest& manifest() const { return manifest_; }
  const InstallSettings& settings() const { return settings_; }

 private:
  // Opens the package and lists its entries, logging what cannot be read and
  // every entry that will not be extracted.
  void OpenAndList(transfer::PackageArchive& archive, const std::string& package_path,
                   std::vector<std::string>* names);
  // Logs a failed or stopped extraction; false when the command must not run.
  bool MayRunAfter(transfer::ExtractOutcome outcome, const transfer::PackageArchive& archive);
  void ExtractByManifest(transfer::PackageArchive& archive, std::string* command);
  void ExtractAllForNdu(transfer::PackageArchive& archive, const std::vector<std::string>& names,
                        std::string* command);
  bool RunCommand(const std::string& command);
  void RemovePackage(const std::string& package_path, const std::vector<std::string>& names);
  void Log(const std::string& line);

  InstallSettings settings_;
  transfer::TransferLog* log_;
  const platform::ManualResetEvent* shutdown_;
  WorkingFiles* working_files_;
  transfer::PackageManifest manifest_;
};

}  // namespace orn::engine
