// Cost of one activity-log line on a full log, against appending the same
// line to a plain file (open, append, close). The log keeps its line count
// between calls, so the ratio should not grow with the log's size. For
// comparison it also times recounting the whole log before every line.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "msgdesk/shell/activity_log.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/testing/sandbox.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLinesPerRound = 10000;
constexpr int kRounds = 3;
constexpr int kRecountLines = 500;  // the old way is slow; fewer lines suffice
const std::string kText = "Going to show bubble with text : Your disk is almost full";

// A log of exactly 5,000 lines, as a long-running program leaves it.
void FillLog(const std::string& path) {
  std::string content;
  for (int i = 0; i < 5000; ++i) content += "07-04-2004,13:05:09 - " + kText + "\r\n";
  orn::platform::WriteFileAtomically(path, content);
}

double NanosecondsPerLine(Clock::duration elapsed, int lines) {
  return std::chrono::duration<double, std::nano>(elapsed).count() / lines;
}

double TimeLogLines(const std::string& log) {
  FillLog(log);
  const auto start = Clock::now();
  for (int i = 0; i < kLinesPerRound; ++i) orn::shell::LogLine(kText);
  return NanosecondsPerLine(Clock::now() - start, kLinesPerRound);
}

double TimePlainAppends(const std::string& file) {
  FillLog(file);
  const std::string line = "07-04-2004,13:05:09 - " + kText + "\r\n";
  const auto start = Clock::now();
  for (int i = 0; i < kLinesPerRound; ++i) {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << line;
  }
  return NanosecondsPerLine(Clock::now() - start, kLinesPerRound);
}

// Reads and counts the whole file before every append, as the log once did.
double TimeRecountingAppends(const std::string& file) {
  FillLog(file);
  const std::string line = "07-04-2004,13:05:09 - " + kText + "\r\n";
  const auto start = Clock::now();
  for (int i = 0; i < kRecountLines; ++i) {
    std::string content;
    orn::platform::ReadWholeFile(file, &content);
    volatile auto breaks = std::count(content.begin() + 1, content.end(), '\n');
    (void)breaks;
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << line;
  }
  return NanosecondsPerLine(Clock::now() - start, kRecountLines);
}

double Best(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

}  // namespace

int main() {
  orn::testing::Sandbox sandbox;
  const std::string log = orn::shell::ActivityLogPath();
  const std::string plain = orn::platform::JoinPath(sandbox.root(), "plain.dat");
  const std::string recount = orn::platform::JoinPath(sandbox.root(), "recount.dat");

  std::vector<double> log_ns, plain_ns, recount_ns;
  for (int round = 0; round < kRounds; ++round) {
    plain_ns.push_back(TimePlainAppends(plain));
    log_ns.push_back(TimeLogLines(log));
    recount_ns.push_back(TimeRecountingAppends(recount));
  }
  const double log_best = Best(log_ns);
  const double plain_best = Best(plain_ns);
  const double recount_best = Best(recount_ns);
  std::printf("activity log: %d lines appended to a log that starts full (5,000 lines), best of %d rounds\n",
              kLinesPerRound, kRounds);
  std::printf("  LogLine:                       %10.0f ns per line\n", log_best);
  std::printf("  plain open-append-close:       %10.0f ns per line\n", plain_best);
  std::printf("  recount whole file per line:   %10.0f ns per line (for comparison)\n", recount_best);
  std::printf("RATIO LogLine / plain append = %.2f\n", log_best / plain_best);
  std::printf("ratio recount per line / plain append = %.2f\n", recount_best / plain_best);
  return 0;
}
