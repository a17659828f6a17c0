#include "platform/file_address.h"

#include <gtest/gtest.h>

namespace orn::platform {
namespace {

TEST(FileAddressTest, PathsBecomeAddressesAndBack) {
  struct Case {
    const char* path;
    const char* address;
  };
  const Case cases[] = {
      {"/opt/orn/images/", "file:///opt/orn/images/"},
      {"/opt/a#b/c%d/e?f/", "file:///opt/a%23b/c%25d/e%3Ff/"},
      {"/Program Files/x&y;z", "file:///Program%20Files/x%26y%3Bz"},
      {"/opt/j\xC3\xBCrgen/\"<>'", "file:///opt/j%C3%BCrgen/%22%3C%3E%27"},
      {"/", "file:///"},
      {"images/", "images/"},
      {"c:x/", "c%3Ax/"},  // never read as a scheme
      {"", ""},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(FileAddress(test.path), test.address) << test.path;
    if (test.path[0] == '/') {
      EXPECT_EQ(PathOfFileAddress(test.address), test.path) << test.address;
    }
  }
}

TEST(FileAddressTest, OnlyFileAddressesNamePaths) {
  // The scheme matches regardless of case.
  EXPECT_EQ(PathOfFileAddress("FILE:///x%20y"), "/x y");
  // The malformed escape "%zz" is kept as written instead of failing.
  EXPECT_EQ(PathOfFileAddress("file:///a%zz"), "/a%zz");
  EXPECT_EQ(PathOfFileAddress("http://example.test/"), std::nullopt);
  EXPECT_EQ(PathOfFileAddress("/plain/path"), std::nullopt);
  // "file:/" without the double slash is not accepted as a file address.
  EXPECT_EQ(PathOfFileAddress("file:/"), std::nullopt);
}

}  // namespace
}  // namespace orn::platform
