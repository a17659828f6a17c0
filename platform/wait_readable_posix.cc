/*
 * Implements WaitForReadable with poll(2), one POLLIN entry per descriptor.
 */
#include "platform/wait_readable.h"

#include <poll.h>

#include <cerrno>
#include <vector>

namespace orn::platform {

int WaitForReadable(std::span<const int> fds, std::chrono::milliseconds timeout) {
  std::vector<pollfd> waiting;
  waiting.reserve(fds.size());
  for (int fd : fds) waiting.push_back(pollfd{fd, POLLIN, 0});
  // Negative timeouts become -1, which makes poll wait without limit.
  const int limit = timeout.count() < 0 ? -1 : static_cast<int>(timeout.count());
  int ready = 0;
  do {
    ready = poll(waiting.data(), waiting.size(), limit);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return -1;
  for (size_t i = 0; i < waiting.size(); ++i) {
    // Any nonzero revents counts, so a hang-up or error also counts as readable.
    if (waiting[i].revents != 0) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace orn::platform
