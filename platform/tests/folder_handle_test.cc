/*
 * Tests FolderHandle and PendingFile inside a sandbox. A fixture opens "dest", creating it, plus a
 * sibling "outside" that links point at. Writes go through PendingFile, and the named file changes
 * only on Commit. Links and read-only files are replaced rather than written through. Subfolders
 * open and removals happen only along paths free of links. A later run cleans up exactly the
 * hidden leftovers that a killed writer of this account left.
 */
#include "platform/folder_handle.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/folders.h"
#include "platform/testing/killed_at_write.h"
#include "platform/testing/other_account.h"
#include "platform/testing/sandbox.h"

namespace orn::platform {
namespace {

using orn::testing::ReadTextFile;
namespace fs = std::filesystem;

// Creates or truncates the file; no error is checked, so each test verifies results through its
// own reads.
void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Names are sorted so expected vectors do not depend on directory order; names starting with '.'
// sort before letters.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(folder)) names.push_back(item.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class FolderHandleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = sandbox_.Path("dest");
    outside_ = sandbox_.Path("outside");
    fs::create_directories(outside_);
    FileStatus status;
    // The true argument creates "dest", which nothing made before this call.
    handle_ = FolderHandle::Open(folder_, true, &status);
    ASSERT_TRUE(status.ok()) << status.message;
  }
  orn::testing::Sandbox sandbox_;
  std::string folder_, outside_;
  FolderHandle handle_;
};

TEST_F(FolderHandleTest, FileAppearsOnlyWhenCommittedAndReplacesWhatWasThere) {
  Write(folder_ + "/a.txt", "old");
  {
    // While the file is pending, the old content stays visible and the listing shows no second
    // name.
    PendingFile file(handle_, "a.txt");
    ASSERT_TRUE(file.Write("new content").ok());
    EXPECT_EQ(ReadTextFile(folder_ + "/a.txt"), "old");
    EXPECT_EQ(Names(folder_), (std::vector<std::string>{"a.txt"}));  // nothing half-written beside it
    file.SetMode(0640);
    ASSERT_TRUE(file.Commit().ok());
  }
  EXPECT_EQ(ReadTextFile(folder_ + "/a.txt"), "new content");
  EXPECT_EQ(fs::status(folder_ + "/a.txt").permissions(), static_cast<fs::perms>(0640));
  {
    // Destroyed without Commit, the pending file discards its data and leaves no temporary behind.
    PendingFile dropped(handle_, "a.txt");
    dropped.Write("never seen");
  }
  EXPECT_EQ(ReadTextFile(folder_ + "/a.txt"), "new content");
  EXPECT_EQ(Names(folder_), (std::vector<std::string>{"a.txt"}));
}

TEST_F(FolderHandleTest, LinksAndReadOnlyFilesAreReplacedNeverWrittenThrough) {
  Write(outside_ + "/target", "untouched");
  fs::create_symlink(outside_ + "/target", folder_ + "/link");
  Write(folder_ + "/locked", "old");
  // Owner-read only, so writing through the file would fail, while replacing its name succeeds.
  fs::permissions(folder_ + "/locked", fs::perms::owner_read);
  fs::create_directories(folder_ + "/folder");
  struct Case {
    const char* name;
    bool replaced;
  } cases[] = {{"link", true}, {"locked", true}, {"folder", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PendingFile file(handle_, c.name);
    file.Write("new");
    EXPECT_EQ(file.Commit().ok(), c.replaced);
    // symlink_status inspects the name itself; after replacement the name is a plain file, not a
    // link.
    EXPECT_EQ(fs::is_regular_file(fs::symlink_status(folder_ + "/" + c.name)), c.replaced);
  }
  // The target is unchanged, which shows the link was replaced rather than followed.
  EXPECT_EQ(ReadTextFile(outside_ + "/target"), "untouched");
  EXPECT_EQ(ReadTextFile(folder_ + "/link"), "new");
  EXPECT_EQ(Names(folder_), (std::vector<std::string>{"folder", "link", "locked"}));
}

TEST_F(FolderHandleTest, FoldersBelowAreCreatedAndNeverReachedThroughALink) {
  fs::create_symlink(outside_, folder_ + "/linked");
  Write(folder_ + "/plain", "a file");
  struct Case {
    const char* relative;
    bool opens;
  } cases[] = {
      {"", true},           {"new/deeper", true}, {"./new//deeper/", true},
      {"linked", false},    {"linked/sub", false}, {"new/../linked", false},
      {"plain/sub", false}, {"/abs", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.relative);
    FileStatus status;
    FolderHandle below = handle_.OpenBelow(c.relative, true, &status);
    EXPECT_EQ(below.IsOpen(), c.opens);
    EXPECT_EQ(status.ok(), c.opens);
    if (!below.IsOpen()) continue;
    PendingFile file(below, "f");
    ASSERT_TRUE(file.Commit().ok());
  }
  EXPECT_TRUE(fs::exists(folder_ + "/new/deeper/f"));
  // An empty outside folder shows no case created anything through "linked".
  EXPECT_TRUE(fs::is_empty(outside_));
  FileStatus status;
  // With creation off, a missing folder reports NotFound.
  EXPECT_FALSE(handle_.OpenBelow("missing", false, &status).IsOpen());
  EXPECT_EQ(status.error, FileError::NotFound);
}

TEST_F(FolderHandleTest, ProcessKilledWhileWritingLeavesNothingBehind) {
  Write(folder_ + "/doc.xml", "the old document");
  // The pipe lets the child signal that its megabyte (1 << 20 bytes) is written, so the kill lands
  // mid-write rather than before it.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    PendingFile file(handle_, "doc.xml");
    file.Write(std::string(1 << 20, 'x'));
    char done = 1;
    if (write(ready[1], &done, 1) != 1) _exit(1);
    pause();  // killed here, halfway through
    _exit(0);
  }
  char done = 0;
  ASSERT_EQ(read(ready[0], &done, 1), 1);
  // SIGKILL cannot be caught, so no destructor runs in the child; any cleanup must come from how
  // PendingFile wrote.
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  close(ready[0]);
  close(ready[1]);
  EXPECT_EQ(Names(folder_), (std::vector<std::string>{"doc.xml"}));
  EXPECT_EQ(ReadTextFile(folder_ + "/doc.xml"), "the old document");
}

TEST_F(FolderHandleTest, RemovesFilesAndEmptyFoldersNeverThroughALink) {
  Write(folder_ + "/gone", "x");
  fs::create_directories(folder_ + "/sub/empty");
  fs::create_directories(outside_ + "/victim");
  fs::create_symlink(outside_, folder_ + "/linked");
  EXPECT_TRUE(handle_.RemoveFile("gone").ok());
  EXPECT_EQ(handle_.RemoveFile("gone").error, FileError::NotFound);
  // RemoveFile refuses a folder.
  EXPECT_FALSE(handle_.RemoveFile("sub").ok());
  EXPECT_TRUE(handle_.HasFolder("sub"));
  EXPECT_FALSE(handle_.HasFolder("gone"));
  // A link to a folder does not count as a folder.
  EXPECT_FALSE(handle_.HasFolder("linked"));

  EXPECT_FALSE(handle_.RemoveEmptyFolder("sub").ok());  // not empty
  // A path through the link is refused, so the folder outside survives.
  EXPECT_FALSE(handle_.RemoveEmptyFolder("linked/victim").ok());
  EXPECT_TRUE(fs::exists(outside_ + "/victim"));
  EXPECT_TRUE(handle_.RemoveEmptyFolder("sub/empty").ok());
  // "sub" is removable only after its child "empty" is gone, so this order is required.
  EXPECT_TRUE(handle_.RemoveEmptyFolder("sub").ok());
  // The link itself remains; none of these calls removed it.
  EXPECT_EQ(Names(folder_), (std::vector<std::string>{"linked"}));
}

// A writer killed between giving its file the hidden name and the final one
// leaves the hidden file; a later run removes it, and only what carries that
// name pattern, belongs to this account and no live writer holds.
TEST_F(FolderHandleTest, LeftoversOfAKilledWriterAreRemovedByALaterRun) {
  // The test needs the other-account helper and stops with the reason it gives when that is
  // unavailable.
  const std::string why_not = orn::testing::WhyNotAsOtherAccount();
  ASSERT_TRUE(why_not.empty()) << why_not;
  Write(folder_ + "/doc.xml", "old");
  const std::string writer = JoinPath(GetFolder(Folder::Executable), "pending_writer");
  ASSERT_EQ(orn::testing::RunKilledAtWrite(writer, {folder_ + "/doc.xml", "new"}, 1, orn::testing::FileChange::Rename),
            orn::testing::KillOutcome::Killed);
  std::vector<std::string> names = Names(folder_);
  // Expected names: doc.xml and the killed writer's hidden file.
  ASSERT_EQ(names.size(), 2u);
  // The leftover starts with '.', which sorts before 'd'.
  const std::string leftover = names[0];  // hidden names sort first
  EXPECT_EQ(ReadTextFile(folder_ + "/" + leftover), "new");

  // Named as leftovers are, but not leftovers of this account's killed writers.
  const std::string pattern_tail = ".orn-" + leftover.substr(leftover.size() - 8);
  const std::string held = ".held.xml" + pattern_tail, foreign = ".foreign.xml" + pattern_tail;
  const std::string linked = ".linked.xml" + pattern_tail, folder = ".folder.xml" + pattern_tail;
  Write(folder_ + "/" + held, "a writer is still at it");
  // An exclusive flock makes this file look held by a live writer.
  const int holder = open((folder_ + "/" + held).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  // These modes let the other account reach dest and plant its file there.
  fs::permissions(sandbox_.root(), fs::perms(0755));
  fs::permissions(folder_, fs::perms(0777));
  ASSERT_TRUE(
      orn::testing::PlantHostileForm(orn::testing::HostileForm::OtherAccountsFile, folder_ + "/" + foreign, ""));
  fs::create_symlink(outside_ + "/target", folder_ + "/" + linked);
  Write(outside_ + "/target", "outside");
  fs::create_directories(folder_ + "/" + folder);
  // This hidden name does not fit the pattern, so it must be left alone.
  Write(folder_ + "/.doc.xml.abcdefgh", "another program's hidden file");

  // Only the real leftover is removed, and it is the only name returned.
  EXPECT_EQ(handle_.RemovePendingLeftovers(), std::vector<std::string>{leftover});
  names = Names(folder_);
  EXPECT_EQ(names, (std::vector<std::string>{".doc.xml.abcdefgh", folder, foreign, held, linked, "doc.xml"}));
  EXPECT_EQ(ReadTextFile(folder_ + "/doc.xml"), "old");
  EXPECT_EQ(ReadTextFile(outside_ + "/target"), "outside");
  // The holder closes only after the check, so its lock was held throughout the removal.
  close(holder);
}

}  // namespace
}  // namespace orn::platform
