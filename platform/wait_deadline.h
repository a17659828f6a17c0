// Bounds on waiting. Every wait of the platform layer for something another
// process holds (a lock, a busy store) is taken without blocking and retried
// until a time limit of its own; a program that promises to end within a time
// (velpoll --timeout) also sets a deadline for the whole process, and no
// such wait goes past it.
#pragma once

#include <chrono>

namespace orn::platform {

using WaitClock = std::chrono::steady_clock;

// Sets the deadline of every later wait of this process; a deadline only
// ever moves earlier.
void SetProcessWaitDeadline(WaitClock::time_point deadline);

// When a wait of at most limit that starts now must end.
WaitClock::time_point WaitEnd(WaitClock::duration limit);

// Pauses before the next attempt of a wait that ends at end: a millisecond
// at first, growing to 50 ms. False, without pausing, once end has come.
bool PauseBeforeRetry(int attempt, WaitClock::time_point end);

}  // namespace orn::platform
