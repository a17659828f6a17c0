#include "transfer/log_text.h"

#include <gtest/gtest.h>

namespace orn::transfer {
namespace {

TEST(LogTextTest, ControlCharactersAreEscapedAndTheRestKept) {
  struct Case {
    std::string text;
    std::string logged;
  } cases[] = {
      {"m1", "m1"},
      {"", ""},
      {"id\r\nDownloading message: forged", "id\\r\\nDownloading message: forged"},
      {"tab\there", "tab\\there"},
      {std::string("nul\0cut", 7), "nul\\x00cut"},
      {"\x1b[31mred\x7f", "\\x1B[31mred\\x7F"},
      {"next\xc2\x85line", "next\\u0085line"},          // NEL, a C1 control
      {"caf\xc3\xa9 \xc2\xa0 dir\\x.zip", "caf\xc3\xa9 \xc2\xa0 dir\\x.zip"},  // text, no-break space, backslash
      {"cut\xc2", "cut\xc2"},                             // a lone lead byte is not a control
  };
  for (const Case& c : cases) EXPECT_EQ(LogText(c.text), c.logged) << c.logged;
}

}  // namespace
}  // namespace orn::transfer
