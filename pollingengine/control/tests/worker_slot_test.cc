#include "pollingengine/control/worker_slot.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace orn::engine {
namespace {

// Work that throws before it reports must not end the process, and its
// thread still counts as ended, so a control's release does not wait forever.
TEST(WorkerSlotTest, WorkThatThrowsStillEndsItsThread) {
  WorkerSlot& slot = WorkerSlot::Instance();
  int owner = 0;
  WorkerSlot::Ticket ticket =
      slot.TryStart(&owner, [](WorkerSlot::Ticket, std::function<void()>) { throw std::runtime_error("lost"); });
  ASSERT_NE(ticket, 0u);
  slot.WaitForRunningWorker(&owner);
  EXPECT_FALSE(slot.IsBusy());
  WorkerSlot::Ticket next = slot.TryStart(&owner, [](WorkerSlot::Ticket, std::function<void()> ended) { ended(); });
  EXPECT_NE(next, 0u);
  slot.WaitForRunningWorker(&owner);
}

}  // namespace
}  // namespace orn::engine
