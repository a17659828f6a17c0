#include "transfer/stall_watch.h"

#include <gtest/gtest.h>

#include <vector>

namespace orn::transfer {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// The moment, counted from the transfer's start, at which the watch first
// says the transfer stalled (-1: never within the samples). Samples come
// every half second with the total moved by then.
double FirstStall(seconds limit, const std::vector<uint64_t>& totals) {
  StallWatch watch(limit);
  const StallWatch::Clock::time_point start{};
  for (size_t i = 0; i < totals.size(); ++i) {
    if (watch.Stalled(start + milliseconds(500) * static_cast<int>(i), totals[i])) return 0.5 * i;
  }
  return -1;
}

// totals[i]: the bytes moved after i half-seconds, through 20 seconds.
std::vector<uint64_t> Totals(uint64_t (*moved)(double at)) {
  std::vector<uint64_t> totals;
  for (int i = 0; i <= 40; ++i) totals.push_back(moved(0.5 * i));
  return totals;
}

TEST(StallWatchTest, FiresWithinASecondOfTheLimit) {
  const struct {
    const char* what;
    seconds limit;
    uint64_t (*moved)(double at);
    double stalls_at;  // -1: never
  } cases[] = {
      {"nothing ever moves", seconds(2), [](double) -> uint64_t { return 0; }, 2},
      {"nothing ever moves", seconds(5), [](double) -> uint64_t { return 0; }, 5},
      {"a request sent, no answer", seconds(5), [](double) -> uint64_t { return 180; }, 5},
      {"a burst, then nothing", seconds(5),
       [](double at) -> uint64_t { return at < 3 ? static_cast<uint64_t>(at * 100000) : 300000; }, 8},
      {"two bytes a second", seconds(3), [](double at) -> uint64_t { return static_cast<uint64_t>(2 * at); }, -1},
      {"one byte every three seconds", seconds(5),
       [](double at) -> uint64_t { return static_cast<uint64_t>(at / 3); }, 5},
      {"a steady stream", seconds(2), [](double at) -> uint64_t { return static_cast<uint64_t>(at * 5000); }, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FirstStall(c.limit, Totals(c.moved)), c.stalls_at) << c.what << ", limit " << c.limit.count();
  }
}

TEST(StallWatchTest, ANewRequestIsWatchedFromItsOwnStart) {
  StallWatch watch(seconds(2));
  const StallWatch::Clock::time_point start{};
  EXPECT_FALSE(watch.Stalled(start, 0));
  EXPECT_FALSE(watch.Stalled(start + seconds(1), 5000));
  // The counts start again (a re-send with credentials): two more seconds.
  EXPECT_FALSE(watch.Stalled(start + milliseconds(1500), 0));
  EXPECT_FALSE(watch.Stalled(start + seconds(3), 0));
  EXPECT_TRUE(watch.Stalled(start + milliseconds(3500), 0));
}

}  // namespace
}  // namespace orn::transfer
