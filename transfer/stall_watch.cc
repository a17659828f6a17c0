#include "transfer/stall_watch.h"

namespace orn::transfer {

bool StallWatch::Stalled(Clock::time_point now, uint64_t total) {
  if (!samples_.empty() && total < samples_.back().total) samples_.clear();
  if (samples_.empty() || now - samples_.back().at >= std::chrono::seconds(1)) samples_.push_back({now, total});
  // The baseline: the newest sample that lies the whole limit back.
  while (samples_.size() > 1 && now - samples_[1].at >= limit_) samples_.pop_front();
  const Sample& baseline = samples_.front();
  if (now - baseline.at < limit_) return false;  // watched for less than the limit
  const auto limit_seconds = static_cast<uint64_t>(limit_.count());
  return total - baseline.total < limit_seconds;
}

}  // namespace orn::transfer
