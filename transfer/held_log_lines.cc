/*
 * Held lines go to the log in one WriteLines call, and Write flushes them first to keep order;
 * Hold drops lines when log_ is null, so Flush never reaches a null log.
 */
#include "transfer/held_log_lines.h"

#include <utility>

namespace orn::transfer {

HeldLogLines::~HeldLogLines() {
  try {
    Flush();
  } catch (...) {
  }
}

void HeldLogLines::Hold(std::string line) {
  if (!log_) return;
  held_bytes_ += line.size();
  held_.push_back(std::move(line));
  if (held_bytes_ >= kHeldBytesLimit) Flush();
}

void HeldLogLines::Write(std::string_view line) {
  if (!log_) return;
  Flush();
  log_->Write(line);
}

void HeldLogLines::Flush() {
  if (held_.empty()) return;
  log_->WriteLines(held_);
  held_.clear();
  held_bytes_ = 0;
}

}  // namespace orn::transfer
