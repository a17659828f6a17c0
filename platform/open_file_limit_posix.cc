/*
 * Lifts the soft open-descriptor limit to the hard one; a failed query answers 0, a failed raise
 * the old limit, and no limit answers UINT64_MAX.
 */
#include "platform/open_file_limit.h"

#include <sys/resource.h>

namespace orn::platform {

uint64_t RaiseOpenFileLimit() {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur < limit.rlim_max) {
    struct rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur == RLIM_INFINITY ? UINT64_MAX : static_cast<uint64_t>(limit.rlim_cur);
}

}  // namespace orn::platform
