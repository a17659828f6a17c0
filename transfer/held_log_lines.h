// Log lines made by a run of work that never waits (the response processor's
// known messages), held and handed to the log together: a log that writes a
// file then writes many lines at the cost of one write. The log receives the
// same lines in the same order; held lines go out before any line written
// directly, once they reach kHeldBytesLimit, on Flush, and at the end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "transfer/download_client.h"

namespace orn::transfer {

class HeldLogLines {
 public:
  // Enough for about a thousand lines; bounds what a crash could lose.
  static constexpr size_t kHeldBytesLimit = 64 * 1024;

  explicit HeldLogLines(TransferLog* log) : log_(log) {}
  // Writes what is held; lines the log cannot take (no memory) are lost, as
  // a log loses a line it cannot write.
  ~HeldLogLines();
  HeldLogLines(const HeldLogLines&) = delete;
  HeldLogLines& operator=(const HeldLogLines&) = delete;

  // Keeps the line for a later write. Only for lines followed by no wait:
  // Flush before anything that may wait or write to the log by other ways.
  void Hold(std::string line);
  // Writes the held lines, then this one.
  void Write(std::string_view line);
  void Flush();

 private:
  TransferLog* log_;
  std::vector<std::string> held_;
  size_t held_bytes_ = 0;
};

}  // namespace orn::transfer
