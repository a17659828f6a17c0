// Stand-in for the product family's launcher library: answers whether a
// product is installed from the registry list that installations write.
#include "platform/export.h"
#include "tools/launcher/installed_products.h"

#define LAUNCHER_EXPORT extern "C" ORN_EXPORT

// Nothing to prepare: every Verify reads the list afresh, so that a product
// installed while the Message Center runs is offered at once.
LAUNCHER_EXPORT void initialize() {}

// 1 when the product named by the text (quoted or not) is installed.
LAUNCHER_EXPORT unsigned char Verify(const char* product) {
  if (product == nullptr) return 0;
  return orn::launcher::InstalledProgram(product).has_value() ? 1 : 0;
}
