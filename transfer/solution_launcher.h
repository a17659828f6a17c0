// SolutionLauncher: fetches a follow-up solution (a cabinet) by copying or
// downloading it, checks it like every package, unpacks it by its manifest
// and starts its command without waiting.
#pragma once

#include <string>

#include "transfer/package_archive.h"
#include "transfer/package_manifest.h"
#include "transfer/package_signature.h"
#include "transfer/solution_download_client.h"

namespace orn::transfer {

class SolutionLauncher {
 public:
  // The destination starts as the running program's folder.
  explicit SolutionLauncher(PackageTrust trust, ArchiveLimits limits = {});

  void SetCopy(bool copy) { copy_ = copy; }
  void SetDestinationFolder(std::string folder) { destination_ = std::move(folder); }
  void SetSource(std::string source) { source_ = std::move(source); }
  SolutionDownloadClient& client() { return client_; }

  // True when the cabinet was fetched, passed the check, was unpacked and its
  // command started.
  bool LaunchSolution();

  const std::string& destination_folder() const { return destination_; }
  const std::string& target_path() const { return target_; }
  const PackageManifest& manifest() const { return manifest_; }
  // Why the last launch failed, for the caller's log.
  const std::string& failure() const { return failure_; }

 private:
  bool Fetch(const std::string& folder);
  bool Unpack(const std::string& folder);
  bool Fail(std::string why);

  PackageTrust trust_;
  ArchiveLimits limits_;
  SolutionDownloadClient client_;
  bool copy_ = false;
  std::string destination_;
  std::string source_;
  std::string target_;
  PackageManifest manifest_;
  std::string failure_;
};

}  // namespace orn::transfer
