#include "platform/setting_reads.h"

namespace orn::platform {

RegistryKey OpenSettingsKey(Hive hive, std::string_view path) {
  RegistryKey key;
  // A key that does not open stays closed: its reads give their fallbacks.
  if (RegistryKey::Open(hive, path, RegAccess::Read, &key) != RegStatus::Ok) key.Close();
  return key;
}

std::string StringSetting(Hive hive, std::string_view path, std::string_view name, size_t buffer_size,
                          std::string_view fallback) {
  return OpenSettingsKey(hive, path).StringOr(name, buffer_size, fallback);
}

uint32_t DwordSetting(Hive hive, std::string_view path, std::string_view name, uint32_t fallback) {
  return OpenSettingsKey(hive, path).DwordOr(name, fallback);
}

}  // namespace orn::platform
