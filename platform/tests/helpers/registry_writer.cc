// Test helper: writes COUNT values named "TAG-i" into the current user's key
// "Software\ORN\Concurrent", each in a write of its own, while other
// processes do the same. Exits 0 when every write succeeded.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/registry.h"

int main(int argc, char** argv) {
  using namespace orn::platform;
  if (argc != 3) {
    std::fprintf(stderr, "usage: registry_writer TAG COUNT\n");
    return 2;
  }
  const std::string tag = argv[1];
  const int count = std::atoi(argv[2]);
  for (int i = 0; i < count; ++i) {
    RegistryKey key;
    RegStatus status = RegistryKey::Create(Hive::CurrentUser, "Software\\ORN\\Concurrent", &key);
    if (status == RegStatus::Ok) status = key.SetDword(tag + "-" + std::to_string(i), static_cast<uint32_t>(i));
    if (status != RegStatus::Ok) {
      std::fprintf(stderr, "write %d failed: %s %s\n", i, ToString(status), LastRegistryError().c_str());
      return 1;
    }
  }
  return 0;
}
