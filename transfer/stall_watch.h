// When a transfer has stalled: over the last `limit` seconds it moved less
// than one byte a second on average (in either direction; waiting for the
// answer counts). Fed at the moments the transfer reports its progress (at
// least once a second), it answers within a second of the limit, whether no
// byte ever came or the bytes stopped after a burst.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>

namespace orn::transfer {

class StallWatch {
 public:
  using Clock = std::chrono::steady_clock;

  explicit StallWatch(std::chrono::seconds limit) : limit_(limit) {}

  // total: the bytes moved so far. A total smaller than the last one is a
  // new request of the exchange, watched anew from now.
  bool Stalled(Clock::time_point now, uint64_t total);

 private:
  struct Sample {
    Clock::time_point at;
    uint64_t total;
  };
  std::chrono::seconds limit_;
  // One sample a second at most, from the newest that is at least `limit`
  // old on: bounded by the limit in seconds.
  std::deque<Sample> samples_;
};

}  // namespace orn::transfer
