/*
 * Forks count children that block on a shared pipe until the parent has forked them all, runs the
 * body in each, and collects their exit statuses in fork order.
 */
#include "platform/testing/child_processes.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "platform/registry.h"

namespace orn::testing {

std::vector<int> RunInChildren(int count, const std::function<int(int index)>& body) {
  platform::CloseRegistryStores();
  // Flushes stdio buffers so that output still pending is not written a second time by each child.
  std::fflush(nullptr);
  int start[2];
  // Without the start pipe nothing is forked, and every entry is 255.
  if (pipe2(start, O_CLOEXEC) != 0) return std::vector<int>(static_cast<size_t>(count), 255);
  std::vector<pid_t> children;
  for (int i = 0; i < count; ++i) {
    pid_t child = fork();
    if (child == 0) {
      close(start[1]);
      char ignored;
      // Only a failed read, such as one cut short by EINTR, loops again; end of file returns 0 and
      // lets the child go on.
      while (read(start[0], &ignored, 1) < 0) {
      }  // the parent closing its end starts everyone
      _exit(body(i));
    }
    children.push_back(child);
  }
  close(start[0]);
  close(start[1]);
  std::vector<int> statuses;
  for (pid_t child : children) {
    int status = 0;
    // A failed fork (child -1) or a failed wait is reported as 255, the same as a child ended by a
    // signal.
    if (child < 0 || waitpid(child, &status, 0) != child) status = -1;
    statuses.push_back(child > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : 255);
  }
  return statuses;
}

}  // namespace orn::testing
