/*
 * Implements the event as a flag guarded by a mutex and woken through a condition variable, plus a
 * process-wide registry that shares one event per name.
 */
#include "platform/event.h"

#include <map>

namespace orn::platform {

void ManualResetEvent::Set() {
  {
    std::lock_guard lock(mutex_);
    set_ = true;
  }
  // Notifying after the lock is released lets waiters take the mutex at once.
  changed_.notify_all();
}

void ManualResetEvent::Reset() {
  std::lock_guard lock(mutex_);
  set_ = false;
}

bool ManualResetEvent::IsSet() const {
  std::lock_guard lock(mutex_);
  return set_;
}

bool ManualResetEvent::WaitFor(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [this] { return set_; });
}

std::shared_ptr<ManualResetEvent> NamedEvent(const std::string& name) {
  static std::mutex registry_mutex;
  static std::map<std::string, std::shared_ptr<ManualResetEvent>> events;
  std::lock_guard lock(registry_mutex);
  // For a new name, operator[] inserts a null pointer. The first caller creates the event, and
  // later callers share it; entries are never removed.
  auto& event = events[name];
  if (!event) event = std::make_shared<ManualResetEvent>();
  return event;
}

}  // namespace orn::platform
