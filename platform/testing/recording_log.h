// Test support: a log that keeps its lines, for a module's log interface
// with a Write(std::string_view) to override (such as the transfer log).
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orn::testing {

template <class Log>
class RecordingLog : public Log {
 public:
  void Write(std::string_view line) override {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  bool Contains(std::string_view text) const {
    for (const std::string& line : lines()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace orn::testing
