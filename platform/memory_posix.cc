#include "platform/memory.h"

#include <malloc.h>

namespace orn::platform {

void ReturnFreedMemory() {
  // Also the free pages inside the heap, not only its top.
  (void)malloc_trim(0);
}

}  // namespace orn::platform
