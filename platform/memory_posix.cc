#include "platform/memory.h"

#include <malloc.h>

#include "platform/ignore_result.h"

namespace orn::platform {

void ReturnFreedMemory() {
  // Also the free pages inside the heap, not only its top.
  IgnoreResult(malloc_trim(0), "it answers only whether any memory was given back");
}

}  // namespace orn::platform
