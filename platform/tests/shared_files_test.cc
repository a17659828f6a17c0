// The file facilities against what another account can leave at a name in a
// folder both may write: each facility meets every hostile form.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/exclusive_file.h"
#include "platform/files.h"
#include "platform/folder_lock.h"
#include "platform/testing/other_account.h"
#include "platform/testing/sandbox.h"
#include "platform/wait_deadline.h"

namespace orn::platform {
namespace {

namespace fs = std::filesystem;
using testing::HostileForm;

constexpr HostileForm kForms[] = {HostileForm::SymbolicLink, HostileForm::HardLink, HostileForm::NamedPipe,
                                  HostileForm::Folder, HostileForm::OtherAccountsFile};

unsigned ModeOf(const std::string& path) { return static_cast<unsigned>(fs::status(path).permissions()); }

bool IsOwnRegularFile(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid();
}

class SharedFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why_not = testing::WhyNotAsOtherAccount();
    ASSERT_TRUE(why_not.empty()) << why_not;
    shared_ = testing::MakeSharedFolder(sandbox_.root(), "shared");
    victim_ = sandbox_.Path("victim");
    orn::testing::WriteTextFile(victim_, "victim");
    fs::permissions(victim_, fs::perms(0600));
  }

  // Plants the form at a new name in the shared folder; answers its path.
  std::string Plant(HostileForm form, const std::string& name) {
    const std::string path = shared_ + "/" + name;
    EXPECT_TRUE(testing::PlantHostileForm(form, path, victim_)) << ToString(form);
    return path;
  }

  // What the form must still be after a call that refused it.
  void ExpectLeftAlone(HostileForm form, const std::string& path) {
    EXPECT_EQ(orn::testing::ReadTextFile(victim_), "victim");
    EXPECT_EQ(ModeOf(victim_), 0600u);
    if (form == HostileForm::Folder) {
      EXPECT_EQ(orn::testing::ReadTextFile(path + "/inside"), "inside");
    }
  }

  orn::testing::Sandbox sandbox_;
  std::string shared_, victim_;
};

// Reads, appends and copies refuse every form but a regular file of another
// account's, which is used as it stands (a log that several people append).
TEST_F(SharedFolderTest, ReadsAndWritesInPlaceRefuseWhatIsNotARegularFileOfItsOwn) {
  const std::string source = sandbox_.Path("source");
  orn::testing::WriteTextFile(source, "copied");
  struct Call {
    const char* name;
    std::function<FileStatus(const std::string&)> run;
  };
  const Call calls[] = {
      {"read", [](const std::string& path) { std::string bytes; return ReadWholeFile(path, &bytes); }},
      {"append", [](const std::string& path) { return AppendToFile(path, "line\n", Flush::Skip); }},
      {"append to the open file",
       [](const std::string& path) {
         FileStatus status;
         AppendingFile file = AppendingFile::Open(path, &status);
         return file.IsOpen() ? file.Append("line\n") : status;
       }},
      {"copy into", [&](const std::string& path) { return CopyFileContents(source, path); }},
  };
  int round = 0;
  for (const Call& call : calls) {
    for (HostileForm form : kForms) {
      SCOPED_TRACE(std::string(call.name) + " / " + ToString(form));
      const std::string path = Plant(form, "log" + std::to_string(++round) + ".dat");
      const FileStatus status = call.run(path);
      switch (form) {
        case HostileForm::OtherAccountsFile:
          EXPECT_TRUE(status.ok()) << status.message;
          break;
        case HostileForm::Folder:
          EXPECT_EQ(status.error, FileError::IsDirectory);
          break;
        default:
          EXPECT_EQ(status.error, FileError::Unsafe) << status.message;
      }
      ExpectLeftAlone(form, path);
    }
  }
}

// The atomic writer replaces whatever holds the name, never writes through
// it and never takes a link's target's permissions or any set-id bit.
TEST_F(SharedFolderTest, ReplacingAFileNeverWritesThroughTheNameOrCopiesSetIdBits) {
  for (HostileForm form : kForms) {
    SCOPED_TRACE(ToString(form));
    const std::string path = Plant(form, std::string("msghistory-") + ToString(form));
    const FileStatus status = WriteFileAtomically(path, "new");
    if (form == HostileForm::Folder) {
      EXPECT_EQ(status.error, FileError::IsDirectory);
    } else {
      EXPECT_TRUE(status.ok()) << status.message;
      EXPECT_TRUE(IsOwnRegularFile(path));
      EXPECT_EQ(orn::testing::ReadTextFile(path), "new");
    }
    ExpectLeftAlone(form, path);
  }
  struct ModeCase {
    const char* what;
    unsigned mode;      // of the victim, linked from the name, or of the file itself
    bool linked;
    unsigned expected;  // of the new file
  } cases[] = {
      {"link to a set-id program", 04755, true, 0644},
      {"own set-id file", 06755, false, 0755},
      {"own sticky file", 01640, false, 0640},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = shared_ + "/" + c.what;
    if (c.linked) {
      fs::permissions(victim_, fs::perms(c.mode));
      ASSERT_TRUE(testing::PlantHostileForm(HostileForm::SymbolicLink, path, victim_));
    } else {
      orn::testing::WriteTextFile(path, "old");
      ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    }
    ASSERT_TRUE(WriteFileAtomically(path, "new").ok());
    EXPECT_EQ(ModeOf(path), c.expected);
    EXPECT_EQ(orn::testing::ReadTextFile(victim_), "victim");
  }
}

// A file held by one writer is made anew by the next: a form planted at its
// name is replaced, never written through or truncated.
TEST_F(SharedFolderTest, ExclusiveFileIsAlwaysANewFileOfItsWriter) {
  for (HostileForm form : kForms) {
    SCOPED_TRACE(ToString(form));
    const std::string path = Plant(form, std::string("lf000-") + ToString(form));
    ExclusiveWriteFile log;
    const FileStatus status = log.Create(path);
    if (form == HostileForm::Folder) {
      EXPECT_EQ(status.error, FileError::IsDirectory);
    } else {
      ASSERT_TRUE(status.ok()) << status.message;
      EXPECT_TRUE(log.Append("line\r\n").ok());
      EXPECT_TRUE(IsOwnRegularFile(path));
      EXPECT_EQ(orn::testing::ReadTextFile(path), "line\r\n");
    }
    ExpectLeftAlone(form, path);
  }
  // Held by another writer: left as it is.
  const std::string held = shared_ + "/held.log";
  ExclusiveWriteFile first;
  ASSERT_TRUE(first.Create(held).ok());
  first.Append("first");
  ExclusiveWriteFile second;
  EXPECT_EQ(second.Create(held).error, FileError::AccessDenied);
  EXPECT_EQ(orn::testing::ReadTextFile(held), "first");
}

// A link that another account made on the way to a file is not followed;
// one of this account's is.
TEST_F(SharedFolderTest, FolderLinksAreFollowedOnlyWhenThisAccountOrRootMadeThem) {
  const std::string outside = sandbox_.Path("outside");
  fs::create_directories(outside);
  ASSERT_TRUE(testing::PlantHostileForm(HostileForm::SymbolicLink, shared_ + "/profile", outside));
  fs::create_directory_symlink(outside, shared_ + "/own");
  const struct {
    const char* path;
    bool followed;
  } cases[] = {{"profile/msghistory", false}, {"profile/new/msghistory", false}, {"own/msghistory", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string path = shared_ + "/" + c.path;
    const FileStatus created = CreateFolders(fs::path(path).parent_path().string());
    const FileStatus written = WriteFileAtomically(path, "ids");
    EXPECT_EQ(created.ok(), c.followed) << created.message;
    EXPECT_EQ(written.ok(), c.followed) << written.message;
    if (!c.followed) {
      EXPECT_EQ(written.error, FileError::Unsafe);
    }
  }
  EXPECT_EQ(orn::testing::ReadTextFile(outside + "/msghistory"), "ids");  // through the own link only
  EXPECT_FALSE(fs::exists(outside + "/new"));
}

// The folder lock is a file that only accounts sharing the folder may lock;
// every form another account plants there makes the lock fail at once, a
// held lock makes it fail after its limit, and a lock on the folder itself
// (which anyone could take) stands in nobody's way.
TEST_F(SharedFolderTest, FolderLockIsTakenWithoutBlockingAndSaysWhichLockStoodInTheWay) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kLimit = std::chrono::milliseconds(300);
  for (HostileForm form : kForms) {
    SCOPED_TRACE(ToString(form));
    const std::string folder = testing::MakeSharedFolder(shared_, ToString(form));
    const std::string lock_path = Plant(form, std::string(ToString(form)) + "/" + kFolderLockName);
    const Clock::time_point start = Clock::now();
    FolderLock lock(folder, kLimit);
    EXPECT_LT(Clock::now() - start, kLimit);  // refused at once, no wait
    EXPECT_EQ(lock.held(), form == HostileForm::OtherAccountsFile) << lock.failure();
    if (!lock.held()) {
      EXPECT_NE(lock.failure().find(lock_path), std::string::npos) << lock.failure();
    }
    ExpectLeftAlone(form, lock_path);
  }

  {
    FolderLock first(shared_);
    ASSERT_TRUE(first.held()) << first.failure();
    const Clock::time_point start = Clock::now();
    FolderLock second(shared_, kLimit);
    EXPECT_FALSE(second.held());
    EXPECT_GE(Clock::now() - start, kLimit);
    EXPECT_NE(second.failure().find(shared_ + "/" + kFolderLockName + " stayed held"), std::string::npos)
        << second.failure();
  }
  // A lock on the folder itself, and an account outside the folder's group,
  // cannot stop a holder: the lock file is not even readable to the latter.
  const int folder_fd = open(shared_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(flock(folder_fd, LOCK_EX), 0);
  EXPECT_EQ(testing::RunAsOtherAccount([&] {
              return open((shared_ + "/" + kFolderLockName).c_str(), O_RDONLY) < 0 && errno == EACCES ? 0 : 1;
            }),
            0);
  EXPECT_TRUE(FolderLock(shared_, kLimit).held());
  close(folder_fd);
}

// A process with a deadline (velpoll --timeout) waits for no lock past it,
// whatever the lock's own limit.
TEST_F(SharedFolderTest, NoLockWaitOutlastsTheProcessDeadline) {
  FolderLock held(shared_);
  ASSERT_TRUE(held.held());
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    using Clock = std::chrono::steady_clock;
    SetProcessWaitDeadline(Clock::now() + std::chrono::milliseconds(200));
    const Clock::time_point start = Clock::now();
    FolderLock waiting(shared_, std::chrono::minutes(10));
    const bool ended_in_time = Clock::now() - start < std::chrono::seconds(5);
    _exit(!waiting.held() && ended_in_time ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace orn::platform
