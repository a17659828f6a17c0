#include "transfer/server_url.h"

#include "platform/registry.h"

namespace orn::transfer {

void StoreServerUrl(const std::string& url) {
  platform::RegistryKey key;
  if (platform::RegistryKey::Open(platform::Hive::LocalMachine, "SOFTWARE\\ORN\\Messaging", platform::RegAccess::Write,
                                  &key) != platform::RegStatus::Ok) {
    return;
  }
  key.SetString("ServerURL", url);
}

}  // namespace orn::transfer
