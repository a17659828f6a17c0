// The interface of the outside system-information gatherer component, as the
// engine and the solution's component call it and the stand-in gatherer
// serves it. The component is registered under the ProgID below and is
// created through the component layer; its callers run without it.
#pragma once

#include <string>

#include "platform/components.h"

namespace orn::contracts {

inline constexpr const char* kGathererProgId = "OrnInvo.OrnInvoCtl";
inline constexpr const char* kIidSystemInfoGatherer = "{74FFE29E-2378-11D5-990C-006094235084}";

// The manufacturer a gatherer must report for its facts to be trusted.
inline constexpr const char* kExpectedManufacturer = "ORN";

// Getters in their interface order (methods 1 to 9). Each answers kOk and the
// text, or a failure code.
class ISystemInfoGatherer : public platform::Unknown {
 public:
  virtual platform::ComResult get_Manufacturer(std::string* value) = 0;       // 1
  virtual platform::ComResult get_MachineTypeModel(std::string* value) = 0;   // 2: type (4) + model
  virtual platform::ComResult get_SerialNumber(std::string* value) = 0;       // 3
  virtual platform::ComResult get_BiosVersion(std::string* value) = 0;        // 4
  virtual platform::ComResult get_ProcessorName(std::string* value) = 0;      // 5
  virtual platform::ComResult get_OSName(std::string* value) = 0;             // 6
  virtual platform::ComResult get_OSVersion(std::string* value) = 0;          // 7
  virtual platform::ComResult get_MemorySize(std::string* value) = 0;         // 8
  virtual platform::ComResult get_ComputerName(std::string* value) = 0;       // 9
};

}  // namespace orn::contracts
