// The process-wide worker slot: at most one engine operation runs at a time
// in the process, whichever control started it.
#pragma once

#include <cstdint>
#include <functional>

namespace orn::engine {

class WorkerSlot {
 public:
  using Ticket = uint64_t;  // names one started worker; 0 is never used

  static WorkerSlot& Instance();

  // Starts work on a new thread unless the slot is taken. work receives its
  // ticket and a callback that it must call as its very last act (after
  // reporting), which marks the thread as ended (an exception escaping work
  // is dropped and marks it too). Answers the ticket, or 0 when refused or
  // when no thread can be started.
  using Work = std::function<void(Ticket ticket, std::function<void()> ended)>;
  Ticket TryStart(const void* owner, Work work);

  // Empties the slot when it still holds that ticket's worker, waiting for
  // its thread to return (it has ended or is about to).
  void Empty(Ticket ticket);

  // Waits until the worker in the slot, if any, has ended; when it belongs to
  // owner the slot is emptied too (its completion will never be handled).
  void WaitForRunningWorker(const void* owner);

  bool IsBusy() const;

 private:
  struct State;
  WorkerSlot();
  State* state_;
};

}  // namespace orn::engine
