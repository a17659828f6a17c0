// Marks what a shared library exports. Code is compiled with hidden
// visibility, so a component library exports only the entry points marked
// ORN_EXPORT (with C linkage, as components.h lists them).
#pragma once

#if defined(_WIN32)
#define ORN_EXPORT __declspec(dllexport)
#else
#define ORN_EXPORT __attribute__((visibility("default")))
#endif
