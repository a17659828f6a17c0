#include "platform/names.h"

#include <algorithm>
#include <cctype>

namespace orn::platform {
namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// The name without a trailing extension such as ".exe" or ".dll" (any case).
std::string_view WithoutExtension(std::string_view name, std::string_view extension) {
  if (name.size() > extension.size() &&
      Lower(name.substr(name.size() - extension.size())) == extension) {
    name.remove_suffix(extension.size());
  }
  return name;
}

}  // namespace

// Programs are installed with lower-case names and no extension, as is usual
// here: "Velcu.exe" becomes "velcu", "plmrrun.exe" stays "plmrrun".
std::string ProgramFileName(std::string_view windows_name) {
  return Lower(WithoutExtension(windows_name, ".exe"));
}

// Libraries keep their spelling and take the shared-object form:
// "VelPollingEngine.dll" becomes "libVelPollingEngine.so".
std::string LibraryFileName(std::string_view windows_name) {
  return "lib" + std::string(WithoutExtension(windows_name, ".dll")) + ".so";
}

}  // namespace orn::platform
