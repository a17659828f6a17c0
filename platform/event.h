// A manual-reset event: once set, every wait and test sees it until reset.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace orn::platform {

class ManualResetEvent {
 public:
  void Set();
  void Reset();
  bool IsSet() const;
  // Waits at most timeout; answers whether the event is set.
  bool WaitFor(std::chrono::milliseconds timeout) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool set_ = false;
};

// The process-wide event of that name, created non-signalled on first use.
std::shared_ptr<ManualResetEvent> NamedEvent(const std::string& name);

}  // namespace orn::platform
