// What the documentation says of the result codes is what the program does:
// the table of exit statuses in docs/solution.md, and the manual page,
// which points to it rather than stating a rule of its own.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/testing/sandbox.h"
#include "solution/core/result_codes.h"

namespace orn::solution {
namespace {

std::string Source(const std::string& relative) {
  std::string text;
  EXPECT_TRUE(platform::ReadWholeFile(orn::testing::SourceDir() + "/" + relative, &text).ok()) << relative;
  return text;
}

// The numbers of a cell, ranges ("2 – 6") spelled out.
std::vector<long> Numbers(const std::string& cell) {
  std::vector<long> numbers;
  const std::regex item("([0-9]+)(?:\\s*\xE2\x80\x93\\s*([0-9]+))?");
  for (std::sregex_iterator it(cell.begin(), cell.end(), item), end; it != end; ++it) {
    const long first = std::stol((*it)[1]);
    const long last = (*it)[2].matched ? std::stol((*it)[2]) : first;
    for (long n = first; n <= last; ++n) numbers.push_back(n);
  }
  return numbers;
}

TEST(DocumentedCodesTest, TheExitStatusTableIsWhatTheProgramDoes) {
  const std::string doc = Source("docs/solution.md");
  const std::string table = doc.substr(doc.find("| Result code | Meaning | Exit status |"));
  const std::regex row("\\n\\| ([^|]+) \\| [^|]+ \\| ([^|]+) \\|");
  int rows = 0;
  for (std::sregex_iterator it(table.begin(), table.end(), row), end; it != end; ++it) {
    const std::string codes = (*it)[1];
    const std::vector<long> statuses = Numbers((*it)[2]);
    SCOPED_TRACE(codes);
    ++rows;
    if (codes == "any other") {
      EXPECT_EQ(statuses, std::vector<long>{ExitStatusForResult(12345)});
      continue;
    }
    const std::vector<long> listed = Numbers(codes);
    ASSERT_EQ(listed.size(), statuses.size());
    for (size_t i = 0; i < listed.size(); ++i) {
      EXPECT_EQ(ExitStatusForResult(static_cast<int32_t>(listed[i])), statuses[i]) << listed[i];
    }
  }
  EXPECT_GE(rows, 15);
}

TEST(DocumentedCodesTest, TheManualPageStatesNoRuleOfItsOwn) {
  const std::string page = Source("packaging/man/SOLN0921.1");
  EXPECT_EQ(page.find("low 8 bits"), std::string::npos);
  EXPECT_NE(page.find("solution.md"), std::string::npos);
}

}  // namespace
}  // namespace orn::solution
