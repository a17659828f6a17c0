// Small helpers shared by the shell's tests.
#pragma once

#include <string>

#include "msgdesk/shell/main_window_state.h"
#include "platform/files.h"
#include "platform/registry.h"

namespace orn::shell::test_support {

// The whole file, or "" when it cannot be read.
inline std::string ReadFileOrEmpty(const std::string& path) {
  std::string bytes;
  if (!platform::ReadWholeFile(path, &bytes).ok()) return "";
  return bytes;
}

// The autostart value as the registry holds it now, or "(none)".
inline std::string AutostartValue() {
  platform::CloseRegistryStores();  // see what other processes wrote
  platform::RegistryKey key;
  std::string value = "(none)";
  if (platform::RegistryKey::Open(platform::Hive::CurrentUser, kAutostartKey,
                                  platform::RegAccess::Read, &key) == platform::RegStatus::Ok) {
    (void)key.ReadString(kAutostartValue, 4096, &value);
  }
  return value;
}

}  // namespace orn::shell::test_support
