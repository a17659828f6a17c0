/*
 * Builds the InstallSettings a PackageInstaller uses: the given working directory and keep flag,
 * plus the package trust and archive limits read through the transfer readers.
 */
#include "pollingengine/core/package_installer.h"
#include "transfer/package_settings.h"

namespace orn::engine {

InstallSettings ReadInstallSettings(std::string working_directory, bool keep_packages) {
  InstallSettings settings;
  settings.working_directory = std::move(working_directory);
  settings.keep_packages = keep_packages;
  settings.trust = transfer::ReadPackageTrust();
  settings.limits = transfer::ReadArchiveLimits();
  return settings;
}

}  // namespace orn::engine
