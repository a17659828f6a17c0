/*
 * Checks that OsReleaseValue matches whole keys only, strips either kind of quote, keeps bare
 * values and answers "" for an absent key.
 */
#include "tools/gatherer/machine_facts.h"

#include <gtest/gtest.h>

namespace orn::gatherer {
namespace {

TEST(OsReleaseValue, ReadsQuotedAndBareValuesOfTheExactKey) {
  // The longer key sharing the prefix comes before the real one.
  const char* text =
      "NAME=\"Debian GNU/Linux\"\n"
      "PRETTY_NAME_EXTRA=wrong\n"
      "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
      "VERSION_ID='12'\n"
      "ID=debian\n";
  EXPECT_EQ(OsReleaseValue(text, "PRETTY_NAME"), "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(OsReleaseValue(text, "VERSION_ID"), "12");
  EXPECT_EQ(OsReleaseValue(text, "ID"), "debian");
  EXPECT_EQ(OsReleaseValue(text, "VARIANT"), "");
}

}  // namespace
}  // namespace orn::gatherer
