// Test helper: replaces FILE with CONTENT the way every file the system
// replaces whole is written. Exits 0 when that succeeded.
#include <cstdio>

#include "platform/files.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: pending_writer FILE CONTENT\n");
    return 2;
  }
  return orn::platform::WriteFileAtomically(argv[1], argv[2]).ok() ? 0 : 1;
}
