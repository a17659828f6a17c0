// The class served by the test component library: its ids and interface.
#pragma once

#include <cstdint>

#include "platform/components.h"

namespace orn::testing {

inline constexpr const char* kAdderClsid = "{6A0F3C2E-5B1D-4E8A-9C37-2D4B8E1F0A51}";
inline constexpr const char* kAdderProgId = "OrnTest.Adder.1";
inline constexpr const char* kAdderIndependentProgId = "OrnTest.Adder";
inline constexpr const char* kAdderDescription = "Adder Class";
inline constexpr const char* kIidAdder = "{6A0F3C2E-5B1D-4E8A-9C37-2D4B8E1F0A52}";

class Adder : public platform::Unknown {
 public:
  virtual int32_t Add(int32_t a, int32_t b) = 0;
};

}  // namespace orn::testing
