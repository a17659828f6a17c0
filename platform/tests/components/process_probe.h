// The class served by the probe libraries: each answers the process-wide
// objects of the platform as the code inside that library sees them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/components.h"
#include "platform/event.h"

namespace orn::testing {

inline constexpr const char* kProbeClsidA = "{3C9D51E0-7A42-4F1B-8E6D-0B2C4A9F1D01}";
inline constexpr const char* kProbeClsidB = "{3C9D51E0-7A42-4F1B-8E6D-0B2C4A9F1D02}";
inline constexpr const char* kIidProcessProbe = "{3C9D51E0-7A42-4F1B-8E6D-0B2C4A9F1D10}";

class ProcessProbe : public platform::Unknown {
 public:
  // The library's name ("a" or "b").
  virtual std::string Name() = 0;
  // The named event of that name.
  virtual platform::ManualResetEvent* NamedEvent(const std::string& name) = 0;
  // The string value name of HKEY_LOCAL_MACHINE\key; "<unread>" when it
  // cannot be read.
  virtual std::string ReadMachineString(const std::string& key, const std::string& name) = 0;
  // Seconds since the user's last input.
  virtual uint32_t UserIdleSeconds() = 0;
};

}  // namespace orn::testing
