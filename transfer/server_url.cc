/*
 * Saves the message server address in the machine's messaging registry key, answering the open
 * failure or else SetString's status.
 */
#include "transfer/server_url.h"

#include "platform/registry.h"

namespace orn::transfer {

platform::RegStatus StoreServerUrl(const std::string& url) {
  platform::RegistryKey key;
  const platform::RegStatus opened = platform::RegistryKey::Open(
      platform::Hive::LocalMachine, "SOFTWARE\\ORN\\Messaging", platform::RegAccess::Write, &key);
  return opened == platform::RegStatus::Ok ? key.SetString("ServerURL", url) : opened;
}

}  // namespace orn::transfer
