#include "pollingengine/control/worker_slot.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/event.h"

namespace orn::engine {
namespace {

// How often a waiting destruction looks whether the worker has ended.
constexpr std::chrono::milliseconds kEndPoll{100};

}  // namespace

struct WorkerSlot::State {
  mutable std::mutex mutex;
  Ticket last_ticket = 0;
  Ticket ticket = 0;  // 0: empty
  const void* owner = nullptr;
  std::thread thread;
  std::shared_ptr<platform::ManualResetEvent> ended;
};

WorkerSlot& WorkerSlot::Instance() {
  static WorkerSlot slot;
  return slot;
}

// The state is never destroyed: a worker may still be running when the
// process exits, and its thread object must not be destroyed then.
WorkerSlot::WorkerSlot() : state_(new State) {}

WorkerSlot::Ticket WorkerSlot::TryStart(const void* owner, Work work) {
  std::lock_guard lock(state_->mutex);
  if (state_->ticket != 0) return 0;
  auto ended = std::make_shared<platform::ManualResetEvent>();
  state_->ticket = ++state_->last_ticket;
  state_->owner = owner;
  state_->ended = ended;
  Ticket ticket = state_->ticket;
  try {
    state_->thread = std::thread([work = std::move(work), ended, ticket] {
      try {
        work(ticket, [ended] { ended->Set(); });
      } catch (...) {
        // The work reports its own failures; whatever escapes it must not end
        // the process, and the thread still counts as ended.
      }
      ended->Set();
    });
  } catch (...) {
    // No thread could be started: the slot stays empty, the start is refused.
    state_->ticket = 0;
    state_->owner = nullptr;
    state_->ended.reset();
    return 0;
  }
  return state_->ticket;
}

void WorkerSlot::Empty(Ticket ticket) {
  std::thread finished;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->ticket != ticket || ticket == 0) return;
    finished = std::move(state_->thread);
    state_->ticket = 0;
    state_->owner = nullptr;
    state_->ended.reset();
  }
  if (finished.joinable()) finished.join();
}

void WorkerSlot::WaitForRunningWorker(const void* owner) {
  std::shared_ptr<platform::ManualResetEvent> ended;
  Ticket ticket = 0;
  bool own = false;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->ticket == 0) return;
    ended = state_->ended;
    ticket = state_->ticket;
    own = state_->owner == owner;
  }
  while (!ended->WaitFor(kEndPoll)) {
  }
  if (own) Empty(ticket);
}

bool WorkerSlot::IsBusy() const {
  std::lock_guard lock(state_->mutex);
  return state_->ticket != 0;
}

}  // namespace orn::engine
