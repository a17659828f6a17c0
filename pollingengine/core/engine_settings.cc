#include "pollingengine/core/engine_settings.h"

#include "platform/folders.h"

namespace orn::engine {
namespace {

// Large enough for any URL a server may hand out in a redirect.
constexpr size_t kSettingBufferSize = 4096;

bool IsOn(const platform::RegistryKey& key, const char* name) {
  return ReadStringOrEmpty(key, name) == "1";
}

}  // namespace

std::string ReadStringOrEmpty(const platform::RegistryKey& key, const char* name) {
  std::string text;
  if (!key.IsOpen() || key.ReadString(name, kSettingBufferSize, &text) != platform::RegStatus::Ok) {
    return {};
  }
  return text;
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
  return settings;
}

}  // namespace orn::engine
