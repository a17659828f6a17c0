/*
 * Reads the machine-wide messaging settings into an EngineSettings value, putting defaults in
 * place of flags, counts and folders that are unset or malformed. It also supplies the temp-folder
 * and trailing-separator helpers that the working-directory default relies on.
 */
#include "pollingengine/core/engine_settings.h"

#include <charconv>

#include "platform/folders.h"
#include "platform/setting_reads.h"

namespace orn::engine {
namespace {

bool IsOn(const platform::RegistryKey& key, const char* name) {
  // Only the exact text "1" turns a flag on; "true", " 1" or an unset value all read as off.
  return key.StringOr(name, kSettingBufferSize) == "1";
}

// A whole number from 1 to 100000, or the fallback.
int CountOr(const platform::RegistryKey& key, const char* name, int fallback) {
  std::string text = key.StringOr(name, kSettingBufferSize);
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars must consume the whole text, so "12abc", "", "0" and "100001" all give the
  // fallback, while "25" gives 25.
  if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > 100000) return fallback;
  return value;
}

}  // namespace

std::string WithTrailingSeparator(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

std::string TempFolderWithSeparator() {
  return WithTrailingSeparator(platform::GetFolder(platform::Folder::Temp));
}

EngineSettings ReadEngineSettings() {
  // Settings that cannot be read are unset: the engine runs on its defaults.
  const platform::RegistryKey key = platform::OpenSettingsKey(platform::Hive::LocalMachine, kMessagingKey);
  EngineSettings settings;
  settings.keep_response = IsOn(key, "KeepResponse");
  settings.keep_gathered = IsOn(key, "KeepGathered");
  settings.keep_packages = IsOn(key, "KeepPackages");
  settings.working_directory = key.StringOr("WorkingDirectory", kSettingBufferSize);
  // An unset WorkingDirectory falls back to the temp folder, which already ends in "/", so paths
  // built as prefix plus name stay valid.
  if (settings.working_directory.empty()) settings.working_directory = TempFolderWithSeparator();
  settings.server_url = key.StringOr("ServerURL", kSettingBufferSize);
  settings.service_namespace = key.StringOr("ServiceNamespace", kSettingBufferSize);
  if (settings.service_namespace.empty()) settings.service_namespace = kDefaultServiceNamespace;
  settings.max_downloads_per_cycle = CountOr(key, "MaxDownloadsPerCycle", kDefaultMaxDownloadsPerCycle);
  return settings;
}

}  // namespace orn::engine
