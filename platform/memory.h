// The process's memory: what a program that rests for hours gives back after
// a burst of work.
#pragma once

namespace orn::platform {

// Hands the memory the process has freed back to the system, so that it no
// longer counts as the process's own (the allocator keeps freed memory for
// later use otherwise).
void ReturnFreedMemory();

}  // namespace orn::platform
