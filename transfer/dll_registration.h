// The solution's library registration routine: runs a component library's
// "DllRegisterServer" or "DllUnregisterServer" entry and answers how it went.
#pragma once

#include <string>

namespace orn::transfer {

enum DllRegistrationResult : int {
  kDllEntrySucceeded = 0,
  kDllNoPath = 1,
  kDllFileMissing = 2,        // no such file, or a folder
  kDllOleUnavailable = 3,     // kept for callers; the component layer needs no start-up
  kDllNotLoadable = 4,
  kDllEntryMissing = 5,
  kDllEntryFailed = 6,
};

// entry: "DllRegisterServer" or "DllUnregisterServer".
[[nodiscard]] int RunDllRegistration(const std::string& path, const char* entry);

}  // namespace orn::transfer
