#include "pollingengine/core/engine_settings.h"

#include <charconv>

#include "platform/folders.h"

namespace orn::engine {
namespace {

// Large enough for any URL a server may hand out in a redirect.
constexpr size_t kSettingBufferSize = 4096;

bool IsOn(const platform::RegistryKey& key, const char* name) {
  return ReadStringOrEmpty(key, name) == "1";
}

// A whole number from 1 to 100000, or the fallback.
int CountOr(const platform::RegistryKey& key, const char* name, int fallback) {
  std::string text = ReadStringOrEmpty(key, name);
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > 100000) return fallback;
  return value;
}

}  // namespace

std::string ReadStringOrEmpty(const platform::RegistryKey& key, const char* name) {
  return key.StringOr(name, kSettingBufferSize);
}

std::string WithTrailingSeparator(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

std::string TempFolderWithSeparator() {
  return WithTrailingSeparator(platform::GetFolder(platform::Folder::Temp));
}

EngineSettings ReadEngineSettings() {
  platform::RegistryKey key;
  platform::RegistryKey::Open(platform::Hive::LocalMachine, kMessagingKey,
                              platform::RegAccess::Read, &key);
  EngineSettings settings;
  settings.keep_response = IsOn(key, "KeepResponse");
  settings.keep_gathered = IsOn(key, "KeepGathered");
  settings.keep_packages = IsOn(key, "KeepPackages");
  settings.working_directory = ReadStringOrEmpty(key, "WorkingDirectory");
  if (settings.working_directory.empty()) settings.working_directory = TempFolderWithSeparator();
  settings.server_url = ReadStringOrEmpty(key, "ServerURL");
  settings.service_namespace = ReadStringOrEmpty(key, "ServiceNamespace");
  if (settings.service_namespace.empty()) settings.service_namespace = kDefaultServiceNamespace;
  settings.max_downloads_per_cycle = CountOr(key, "MaxDownloadsPerCycle", kDefaultMaxDownloadsPerCycle);
  return settings;
}

}  // namespace orn::engine
