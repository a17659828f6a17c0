/*
 * Post queues work under the mutex and wakes the loop. RunUntil takes one item at a time and runs
 * it outside the lock, checking done() before each item.
 */
#include "pollingengine/control/host_loop.h"

namespace orn::engine {

void HostLoop::Post(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  posted_.notify_one();
}

bool HostLoop::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    std::function<void()> work;
    {
      std::unique_lock lock(mutex_);
      auto has_work = [this] { return !queue_.empty(); };
      if (timeout.count() == 0) {
        posted_.wait(lock, has_work);
      } else if (!posted_.wait_until(lock, deadline, has_work)) {
        // The deadline has passed with nothing queued, so this answers done() as it stands now.
        return done();
      }
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    work();
  }
  return true;
}

}  // namespace orn::engine
