// A host thread for hosts without a window loop of their own (command-line
// tools, tests): work posted from any thread is queued and run, in order, by
// the thread that runs the loop.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "pollingengine/control/polling_engine.h"

namespace orn::engine {

class HostLoop final : public HostDispatcher {
 public:
  void Post(std::function<void()> work) override;

  // Runs posted work until done() answers true or the timeout passes (zero:
  // no limit). Answers done().
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace orn::engine
