// The message server's address as the machine's settings hold it.
#pragma once

#include <string>

#include "platform/registry.h"

namespace orn::transfer {

// Writes the address as the string value "ServerURL" of HKLM
// "SOFTWARE\ORN\Messaging" when that key opens for writing (a user who may
// not change the machine's settings gets AccessDenied). Controls created
// afterwards post there.
platform::RegStatus StoreServerUrl(const std::string& url);

}  // namespace orn::transfer
