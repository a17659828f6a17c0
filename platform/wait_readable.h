// Waiting for one of several descriptors (sockets, signal channels) to
// become readable: the core of a small event loop.
#pragma once

#include <chrono>
#include <span>

namespace orn::platform {

// Blocks until one of fds is readable or the timeout passes (a negative
// timeout waits without limit). Answers the index of the first readable
// descriptor, or -1 on timeout. Negative entries are ignored.
int WaitForReadable(std::span<const int> fds, std::chrono::milliseconds timeout);

}  // namespace orn::platform
