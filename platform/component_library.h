// Loading component libraries, for components.cc. A library once loaded stays
// loaded until the process ends, so that no object outlives its code.
#pragma once

#include <string>

#include "platform/components.h"

namespace orn::platform {

// Loads the shared library at path (or finds it already loaded). Answers Ok,
// LibraryMissing (no such file, or a folder) or LoadFailed.
ComponentStatus LoadComponentLibrary(const std::string& path, void** library);

// The address of the exported entry, or nullptr.
void* FindLibraryEntry(void* library, const char* entry);

// Why the last load failed, as the loader says it (for logs).
std::string LastLibraryError();

}  // namespace orn::platform
