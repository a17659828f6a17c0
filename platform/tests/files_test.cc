/*
 * Checks that MoveFileNoReplace refuses a taken destination with AlreadyExists and leaves both
 * files untouched. Once the destination is deleted, the same move succeeds. Repeating it then
 * reports NotFound, because the source is gone.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/testing/sandbox.h"

namespace orn::platform {
namespace {

// A failed read yields "<missing>", so a file's absence can be compared just like its contents.
std::string Contents(const std::string& path) {
  std::string bytes;
  return ReadWholeFile(path, &bytes).ok() ? bytes : "<missing>";
}

TEST(FilesTest, MoveWithoutReplacingKeepsATakenName) {
  orn::testing::Sandbox sandbox;
  const std::string from = sandbox.Path("payload.xml");
  const std::string to = sandbox.Path("message.xml");
  ASSERT_TRUE(WriteFileAtomically(from, "new").ok());
  ASSERT_TRUE(WriteFileAtomically(to, "old").ok());

  EXPECT_EQ(MoveFileNoReplace(from, to).error, FileError::AlreadyExists);
  EXPECT_EQ(Contents(from), "new");
  EXPECT_EQ(Contents(to), "old");

  ASSERT_TRUE(DeleteFileAt(to).ok());
  EXPECT_TRUE(MoveFileNoReplace(from, to).ok());
  EXPECT_EQ(Contents(from), "<missing>");
  EXPECT_EQ(Contents(to), "new");
  EXPECT_EQ(MoveFileNoReplace(from, to).error, FileError::NotFound);
}

}  // namespace
}  // namespace orn::platform
