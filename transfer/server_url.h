// The message server's address as the machine's settings hold it.
#pragma once

#include <string>

namespace orn::transfer {

// Writes the address as the string value "ServerURL" of HKLM
// "SOFTWARE\ORN\Messaging" when that key opens for writing; silently does
// nothing otherwise. Controls created afterwards post there.
void StoreServerUrl(const std::string& url);

}  // namespace orn::transfer
