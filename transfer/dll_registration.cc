/*
 * Checks the path before any loading (empty, then missing or a folder), then maps the component
 * layer's status and the entry's own result onto DllRegistrationResult codes; kDllOleUnavailable
 * is never returned here.
 */
#include "transfer/dll_registration.h"

#include <filesystem>
#include <system_error>

#include "platform/components.h"

namespace orn::transfer {

int RunDllRegistration(const std::string& path, const char* entry) {
  if (path.empty()) return kDllNoPath;
  std::error_code error;
  // The error_code overloads do not throw; a path that cannot be examined counts as missing.
  if (!std::filesystem::exists(path, error) || std::filesystem::is_directory(path, error)) return kDllFileMissing;
  platform::ComResult result = platform::kFail;
  switch (platform::CallLibraryEntry(path, entry, &result)) {
    case platform::ComponentStatus::Ok:
      return result >= 0 ? kDllEntrySucceeded : kDllEntryFailed;  // success codes are not negative
    case platform::ComponentStatus::EntryMissing:
      return kDllEntryMissing;
    case platform::ComponentStatus::LibraryMissing:
    case platform::ComponentStatus::LoadFailed:
      return kDllNotLoadable;
    default:
      return kDllEntryFailed;
  }
}

}  // namespace orn::transfer
