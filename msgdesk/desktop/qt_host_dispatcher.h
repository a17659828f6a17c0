// Runs work posted from any thread on the thread of a Qt object, through its
// event loop: the polling engine control's events and the direct fetch's
// results reach the main window this way (platform::HostDispatcher).
//
// The work crosses threads in a queue under a mutex of our own, and Qt's
// event only says that there is work: so what the posting thread wrote
// before Post (the work and all it holds) is ordered before the work runs by
// that mutex, not only by Qt's internal locking, which checking tools built
// into this program (ThreadSanitizer) cannot see.
#pragma once

#include <QObject>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/host_dispatcher.h"

namespace orn::desktop {

class QtHostDispatcher final : public platform::HostDispatcher {
 public:
  // context: the object on whose thread the work runs (the application).
  // Work still queued when the dispatcher goes (the thread's loop ended) is
  // dropped unrun.
  explicit QtHostDispatcher(QObject* context);
  ~QtHostDispatcher();
  QtHostDispatcher(const QtHostDispatcher&) = delete;
  QtHostDispatcher& operator=(const QtHostDispatcher&) = delete;

  // Queues the work, in order, and wakes the context's thread.
  void Post(std::function<void()> work) override;

 private:
  class Receiver;
  // On the context's thread, once per Post: runs the oldest queued work.
  void RunOldest();

  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  std::unique_ptr<Receiver> receiver_;
};

}  // namespace orn::desktop
