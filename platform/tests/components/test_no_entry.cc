// A shared library that is no component library: it lacks the exports.
#include "platform/export.h"

extern "C" ORN_EXPORT int OrnTestNotAComponent() { return 1; }
