// Program and library names as the other OS spells them, mapped to this OS's
// conventions in one place: "Velcu.exe" -> "velcu",
// "VelPollingEngine.dll" -> "libVelPollingEngine.so".
#pragma once

#include <string>
#include <string_view>

namespace orn::platform {

std::string ProgramFileName(std::string_view windows_name);
std::string LibraryFileName(std::string_view windows_name);

}  // namespace orn::platform
