// A component library for the registration routine's tests: registering
// succeeds, unregistering reports a failure.
#include <cstdint>

#include "platform/export.h"

extern "C" {
ORN_EXPORT int32_t DllRegisterServer() { return 0; }
ORN_EXPORT int32_t DllUnregisterServer() { return static_cast<int32_t>(0x80004005); }
}
