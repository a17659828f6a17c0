// A component library for the registration routine's tests: registering
// succeeds, unregistering reports a failure.
#include <cstdint>

extern "C" {
__attribute__((visibility("default"))) int32_t DllRegisterServer() { return 0; }
__attribute__((visibility("default"))) int32_t DllUnregisterServer() { return static_cast<int32_t>(0x80004005); }
}
