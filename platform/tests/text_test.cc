/*
 * Checks that case changes touch only ASCII letters and leave other bytes and punctuation as they
 * are, and that blank trimming strips both ends, optionally with a given set of characters.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

namespace orn::platform {
namespace {

TEST(TextTest, OnlyAsciiLettersChangeCase) {
  EXPECT_TRUE(EqualsIgnoringCase("hideBubble", "HIDEBUBBLE"));
  EXPECT_FALSE(EqualsIgnoringCase("hideBubble", "hideBubbles"));
  EXPECT_FALSE(EqualsIgnoringCase("\xc4", "\xe4"));  // single-byte umlauts stay distinct
  // These differ only in the bit that separates ASCII upper from lower case, yet they are not
  // letters.
  EXPECT_FALSE(EqualsIgnoringCase("[", "{"));
  EXPECT_EQ(AsciiUpper("en-us\xe4"), "EN-US\xe4");
  EXPECT_EQ(AsciiLower("De_DE@Euro"), "de_de@euro");
}

TEST(TextTest, TrimsBlanksAtBothEnds) {
  EXPECT_EQ(TrimBlanks(" \t a b \t "), "a b");
  EXPECT_EQ(TrimBlanks(" \t "), "");
  EXPECT_EQ(TrimBlanks("x\r\n", "\r\n"), "x");
}

}  // namespace
}  // namespace orn::platform
