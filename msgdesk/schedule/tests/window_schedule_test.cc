#include "msgdesk/schedule/window_schedule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgdesk/schedule/tests/quiet_window.h"
#include "msgdesk/sync/engine_host.h"
#include "msgdesk/sync/status_window.h"
#include "platform/message_folder.h"
#include "platform/testing/sandbox.h"

namespace orn::schedule {
namespace {

// Counts the status windows alive: the schedule holds one from the window's
// start to its end.
class CountedStatusWindow final : public sync::StatusWindow {
 public:
  explicit CountedStatusWindow(int* alive) : alive_(alive) { ++*alive_; }
  ~CountedStatusWindow() override { --*alive_; }
  void RunModal(const std::string&) override {}
  bool IsShown() const override { return false; }
  void SetText(const std::string&) override {}
  void CloseAfter(std::chrono::milliseconds) override {}

 private:
  int* alive_;
};

// Runs posted work at once: nothing in these cases posts from a thread.
class InlineDispatcher final : public platform::HostDispatcher {
 public:
  void Post(std::function<void()> work) override { work(); }
};

TEST(WindowScheduleTest, HoldsItsPartsFromTheWindowsStartToItsEnd) {
  testing::Sandbox sandbox;
  InlineDispatcher dispatcher;
  testing_support::QuietWindow window(dispatcher, {}, platform::MessageFolderLayout::Current().messages_ini);
  int status_windows = 0;
  WindowSchedule schedule([&status_windows] { return std::make_unique<CountedStatusWindow>(&status_windows); });

  // Before the start the hooks have nothing to run.
  schedule.NotificationTick(window);
  schedule.DirectFetch(window);
  EXPECT_EQ(schedule.engine_host(), nullptr);
  EXPECT_TRUE(window.rearmed.empty());

  schedule.WindowStarted(window);
  EXPECT_EQ(status_windows, 1);
  ASSERT_NE(schedule.engine_host(), nullptr);
  EXPECT_FALSE(schedule.engine_host()->has_control()) << "the engine is loaded when first needed";
  // The tick runs and re-arms the window's timer through the schedule.
  schedule.NotificationTick(window);
  EXPECT_FALSE(window.rearmed.empty());

  schedule.WindowEnding(window);
  EXPECT_EQ(status_windows, 0);
  EXPECT_EQ(schedule.engine_host(), nullptr);
  const size_t rearmed = window.rearmed.size();
  schedule.NotificationTick(window);
  EXPECT_EQ(window.rearmed.size(), rearmed);
}

}  // namespace
}  // namespace orn::schedule
