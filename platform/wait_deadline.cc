#include "platform/wait_deadline.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace orn::platform {
namespace {

constexpr auto kFirstPause = std::chrono::milliseconds(1);
constexpr auto kLongestPause = std::chrono::milliseconds(50);

// The process's deadline as a count of WaitClock ticks; the largest count
// while there is none.
std::atomic<WaitClock::rep> process_deadline{WaitClock::duration::max().count()};

}  // namespace

void SetProcessWaitDeadline(WaitClock::time_point deadline) {
  const WaitClock::rep wanted = deadline.time_since_epoch().count();
  WaitClock::rep current = process_deadline.load();
  while (wanted < current && !process_deadline.compare_exchange_weak(current, wanted)) {
  }
}

WaitClock::time_point WaitEnd(WaitClock::duration limit) {
  const WaitClock::time_point deadline{WaitClock::duration(process_deadline.load())};
  const WaitClock::time_point now = WaitClock::now();
  // Compared as remaining durations, so that no sum can overflow.
  return deadline - now < limit ? deadline : now + limit;
}

bool PauseBeforeRetry(int attempt, WaitClock::time_point end) {
  const WaitClock::time_point now = WaitClock::now();
  if (now >= end) return false;
  const WaitClock::duration pause = attempt >= 6 ? WaitClock::duration(kLongestPause)
                                                 : std::min<WaitClock::duration>(kFirstPause * (1 << attempt),
                                                                                 kLongestPause);
  std::this_thread::sleep_for(std::min<WaitClock::duration>(pause, end - now));
  return true;
}

}  // namespace orn::platform
