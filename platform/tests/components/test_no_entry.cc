// A shared library that is no component library: it lacks the exports.
extern "C" __attribute__((visibility("default"))) int OrnTestNotAComponent() { return 1; }
