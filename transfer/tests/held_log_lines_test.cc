/*
 * Checks that HeldLogLines holds lines back and hands them to a TransferLog together, in one
 * WriteLines call. Held lines go out before the next direct Write, on Flush, once they reach a
 * size limit, or when the holder is destroyed. A log that only overrides Write still gets each
 * held line in order.
 */
#include "transfer/held_log_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orn::transfer {
namespace {

// Keeps each call it gets as the list of lines that call handed over.
class CallLog : public TransferLog {
 public:
  // Each Write is stored as its own one-line call, so a test can tell a single batch from separate
  // writes.
  void Write(std::string_view line) override { calls.push_back({std::string(line)}); }
  void WriteLines(std::span<const std::string> lines) override { calls.emplace_back(lines.begin(), lines.end()); }
  std::vector<std::vector<std::string>> calls;
};

using Calls = std::vector<std::vector<std::string>>;

TEST(HeldLogLinesTest, HeldLinesGoOutTogetherBeforeTheNextDirectLineAndAtTheEnd) {
  CallLog log;
  {
    HeldLogLines lines(&log);
    lines.Hold("a");
    lines.Hold("b");
    EXPECT_TRUE(log.calls.empty());
    lines.Write("direct");
    lines.Flush();  // nothing held: no call
    lines.Hold("c");
    lines.Flush();
    lines.Hold("d");
  }
  // Traced: "a" and "b" go out together ahead of "direct", the empty Flush adds no call, "c" goes
  // out on Flush, and "d" goes out when the holder leaves scope.
  EXPECT_EQ(log.calls, (Calls{{"a", "b"}, {"direct"}, {"c"}, {"d"}}));
}

TEST(HeldLogLinesTest, HeldLinesGoOutOnceTheyReachTheLimit) {
  CallLog log;
  HeldLogLines lines(&log);
  const std::string line(1000, 'x');
  size_t held = 0;
  while (log.calls.empty()) {
    lines.Hold(line);
    ++held;
    // This bounds the loop: if 1000-byte lines go more than one line past the limit without a
    // call, the test fails here instead of spinning forever.
    ASSERT_LE(held * line.size(), HeldLogLines::kHeldBytesLimit + line.size());
  }
  EXPECT_EQ(log.calls.front().size(), held);
  EXPECT_GE(held * line.size(), HeldLogLines::kHeldBytesLimit);
}

TEST(HeldLogLinesTest, ALogWithoutItsOwnWayOfWritingSeveralTakesThemOneByOne) {
  struct LineLog : TransferLog {
    void Write(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
  } log;
  {
    HeldLogLines lines(&log);
    lines.Hold("a");
    lines.Hold("b");
  }
  EXPECT_EQ(log.lines, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace orn::transfer
