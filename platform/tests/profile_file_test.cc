/*
 * Exercises the functions that read, write and delete a key in a named section of an INI-style
 * text file. Lookup ignores case. Values are trimmed and lose their quotes, and answers are cut to
 * a buffer size. Writes keep every other line, the file's own spelling and its line ends. Texts
 * that would add lines or sections are refused, and failed or refused writes leave the file as it
 * was. Concurrent writer processes lose nothing. Links, pipes, huge files and a held lock in a
 * shared folder are neither followed nor waited on. Each test gets a fresh sandbox; Put sets the
 * starting content atomically and Read returns the whole file.
 */
#include "platform/profile_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/files.h"
#include "platform/folder_lock.h"
#include "platform/testing/child_processes.h"
#include "platform/testing/other_account.h"
#include "platform/testing/sandbox.h"

namespace orn::platform {
namespace {

class ProfileFileTest : public ::testing::Test {
 protected:
  std::string Read() const {
    std::string bytes;
    // The status is ignored, so a missing file reads as empty.
    ReadWholeFile(path_, &bytes);
    return bytes;
  }
  void Put(std::string_view bytes) const { ASSERT_TRUE(WriteFileAtomically(path_, bytes).ok()); }
  // The folder's files besides its lock file, which writers keep.
  std::vector<std::string> FolderEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(sandbox_.root())) {
      if (entry.path().filename() != kFolderLockName) names.push_back(entry.path().filename().string());
    }
    return names;
  }

  orn::testing::Sandbox sandbox_;
  // Initialised after sandbox_, which is declared first.
  std::string path_ = sandbox_.Path("messages.ini");
};

TEST_F(ProfileFileTest, ReadsSectionsAndKeysIgnoringCase) {
  Put("; support settings\n"
      "[Other]\n"
      "log=no\n"
      "[ORN]\n"
      "  Log  =  Yes  \n"
      "hideBubble=\"true\"\n"
      "quoted=' x '\n"
      "empty=\n"
      "a line without equals sign\n"
      "  [ orn ]  \n"
      "later=second part\n");
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"ORN", "log", "Yes"},           {"orn", "LOG", "Yes"},
      {"Other", "LOG", "no"},          {"ORN", "HIDEBUBBLE", "true"},
      {"ORN", "quoted", " x "},        {"ORN", "empty", ""},
      {"ORN", "later", "second part"}, {"ORN", "missing", "fallback"},
      {"Missing", "log", "fallback"},  {"ORN", "", "fallback"},
      {"ORN", "; support settings", "fallback"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadProfileString(path_, c.section, c.key, "fallback", 512), c.expected)
        << c.section << "/" << c.key;
  }
  // A missing file answers the default, which is trimmed too: " dflt " becomes "dflt".
  EXPECT_EQ(ReadProfileString(sandbox_.Path("none.ini"), "ORN", "log", " dflt ", 512), "dflt");
}

TEST_F(ProfileFileTest, CutsAnswersToTheBuffer) {
  Put("[ORN]\r\nkey=abcdef\r\n");
  // The size counts a terminating NUL as in a C buffer: 4 leaves room for "abc", 7 fits all six
  // letters, and 1 or 0 leave nothing. CR of a CRLF line end is not part of the value.
  EXPECT_EQ(ReadProfileString(path_, "ORN", "key", "", 4), "abc");
  EXPECT_EQ(ReadProfileString(path_, "ORN", "key", "", 7), "abcdef");
  EXPECT_EQ(ReadProfileString(path_, "ORN", "key", "", 1), "");
  EXPECT_EQ(ReadProfileString(path_, "ORN", "key", "", 0), "");
  // The default is cut the same way: "default" in 4 gives "def".
  EXPECT_EQ(ReadProfileString(path_, "ORN", "nokey", "default", 4), "def");
}

TEST_F(ProfileFileTest, WritesKeepOtherLinesAndTheFileSpelling) {
  Put("; comment\n"
      "[Other]\n"
      "key=other\n"
      "[orn]\n"
      "HideBubble=false\n"
      "  free text  \n"
      "\n"
      "[Last]\n"
      "x=1");
  ASSERT_TRUE(WriteProfileString(path_, "ORN", "hidebubble", "true"));
  ASSERT_TRUE(WriteProfileString(path_, "ORN", "key", "added"));
  ASSERT_TRUE(WriteProfileString(path_, "New", "k", "v"));
  // hidebubble replaces the value of HideBubble in [orn] and keeps that spelling. The new key goes
  // right after the section's last key line, before the free text. [New] is appended at the end,
  // and the last line, which had no line end, gets one.
  EXPECT_EQ(Read(),
            "; comment\n"
            "[Other]\n"
            "key=other\n"
            "[orn]\n"
            "HideBubble=true\n"
            "key=added\n"
            "  free text  \n"
            "\n"
            "[Last]\n"
            "x=1\n"
            "[New]\n"
            "k=v\n");
  EXPECT_EQ(ReadProfileString(path_, "Other", "key", "", 512), "other");
}

TEST_F(ProfileFileTest, NewFilesUseCrLfAndCrLfFilesKeepIt) {
  ASSERT_TRUE(WriteProfileString(path_, "ORN", "TIMEPOPPED", "01-02-2026,03:04:05"));
  // A file that did not exist is created with CRLF line ends, and later additions follow the
  // file's CRLF.
  EXPECT_EQ(Read(), "[ORN]\r\nTIMEPOPPED=01-02-2026,03:04:05\r\n");
  ASSERT_TRUE(WriteProfileString(path_, "ORN", "displaynow", "no"));
  EXPECT_EQ(Read(), "[ORN]\r\nTIMEPOPPED=01-02-2026,03:04:05\r\ndisplaynow=no\r\n");
  // No temporary file is left beside the result.
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"messages.ini"});
}

TEST_F(ProfileFileTest, DeletesTheKeyFromEverySectionOfThatName) {
  Put("[ORN]\nkey=1\nkeep=2\n[Other]\nkey=3\n[orn]\nKEY=4\n");
  ASSERT_TRUE(DeleteProfileKey(path_, "orn", "Key"));
  // Both [ORN] and [orn] lose the key, whatever its case; [Other] keeps its own, and the emptied
  // heading stays.
  EXPECT_EQ(Read(), "[ORN]\nkeep=2\n[Other]\nkey=3\n[orn]\n");
  EXPECT_EQ(ReadProfileString(path_, "ORN", "key", "gone", 512), "gone");

  // Nothing to delete: answered true, nothing written or created.
  EXPECT_TRUE(DeleteProfileKey(path_, "ORN", "key"));
  // The file is neither created nor rewritten when there is nothing to delete.
  EXPECT_TRUE(DeleteProfileKey(sandbox_.Path("none.ini"), "ORN", "key"));
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"messages.ini"});
}

TEST_F(ProfileFileTest, RefusesTextsThatWouldChangeTheFileStructure) {
  Put("[ORN]\nlog=no\n");
  // A line break in a value, = in a key, ] in a section name and an empty key would each change
  // how the file parses.
  EXPECT_FALSE(WriteProfileString(path_, "ORN", "log", "yes\n[ORN]\nhideBubble=true"));
  EXPECT_FALSE(WriteProfileString(path_, "ORN", "a=b", "c"));
  EXPECT_FALSE(WriteProfileString(path_, "O]RN", "k", "v"));
  EXPECT_FALSE(WriteProfileString(path_, "ORN", "", "v"));
  EXPECT_EQ(Read(), "[ORN]\nlog=no\n");
}

TEST_F(ProfileFileTest, FailedWritesAnswerFalse) {
  EXPECT_FALSE(WriteProfileString(sandbox_.Path("no/such/folder/messages.ini"), "ORN", "k", "v"));
  std::filesystem::create_directory(path_);  // a folder where the file should be
  EXPECT_FALSE(WriteProfileString(path_, "ORN", "k", "v"));
  // Deleting from a path that is a folder fails, unlike deleting from a missing file, which
  // answers true.
  EXPECT_FALSE(DeleteProfileKey(path_, "ORN", "k"));
}

TEST_F(ProfileFileTest, ReadOnlyFilesAreLeftAlone) {
  Put("[ORN]\nlog=yes\n");
  std::filesystem::permissions(path_, std::filesystem::perms::owner_read);
  EXPECT_FALSE(WriteProfileString(path_, "ORN", "log", "no"));
  // The key exists, so the delete would have to write and is refused like the write.
  EXPECT_FALSE(DeleteProfileKey(path_, "ORN", "log"));
  EXPECT_EQ(Read(), "[ORN]\nlog=yes\n");
}

TEST_F(ProfileFileTest, GarbageFilesLoseNoLineOnWrite) {
  // The explicit length keeps the embedded NUL bytes, which would otherwise end the string.
  const std::string garbage("\x7f" "ELF\x01\x02\0\0 binary\xff\xfe\n"
                            "no equals here\n"
                            "[ORN\n"
                            "=value without key\n"
                            "[ORN]\n"
                            "[ORN]\n"
                            "\0\0\0\n"
                            "tail without line end",
                            94);
  Put(garbage);
  // A [ORN] heading is present but no log key, so the default comes back.
  EXPECT_EQ(ReadProfileString(path_, "ORN", "log", "d", 512), "d");
  ASSERT_TRUE(WriteProfileString(path_, "ORN", "log", "yes"));
  EXPECT_EQ(ReadProfileString(path_, "ORN", "log", "", 512), "yes");

  std::string written = Read();
  std::istringstream original(garbage);
  size_t from = 0;
  // Each original line must appear in the written file, in order. from moves past each match, so
  // the order is checked as well as the presence.
  for (std::string line; std::getline(original, line);) {
    size_t at = written.find(line, from);
    ASSERT_NE(at, std::string::npos) << "lost line: " << line;
    from = at + line.size();
  }
}

TEST_F(ProfileFileTest, WritersInSeveralProcessesLoseNoUpdate) {
  constexpr int kWriters = 2;
  constexpr int kKeysEach = 150;
  Put("[ORN]\r\nlog=yes\r\n");
  // Each child returns 1 at its first failed write and 0 when all its keys are written.
  std::vector<int> statuses = orn::testing::RunInChildren(kWriters, [&](int writer) {
    for (int i = 0; i < kKeysEach; ++i) {
      std::string key = "w" + std::to_string(writer) + "-" + std::to_string(i);
      if (!WriteProfileString(path_, "ORN", key, std::to_string(i))) return 1;
    }
    return 0;
  });
  EXPECT_EQ(statuses, std::vector<int>(kWriters, 0));
  EXPECT_EQ(ReadProfileString(path_, "ORN", "log", "", 16), "yes");
  int missing = 0;
  for (int writer = 0; writer < kWriters; ++writer) {
    for (int i = 0; i < kKeysEach; ++i) {
      std::string key = "w" + std::to_string(writer) + "-" + std::to_string(i);
      // Counts the keys whose value did not survive the other writer's rewrites.
      missing += ReadProfileString(path_, "ORN", key, "missing", 16) != std::to_string(i);
    }
  }
  EXPECT_EQ(missing, 0);
}

// messages.ini lies in the shared message folder and is read on the Message
// Center's interface thread: what another account plants there is neither
// followed nor waited on, a huge file is not read, and a writer that keeps
// the folder's lock holds up a write for two seconds at most.
TEST_F(ProfileFileTest, WhatAnotherAccountPlantsIsNeitherFollowedNorWaitedOn) {
  using orn::testing::HostileForm;
  using Clock = std::chrono::steady_clock;
  // The test needs to act as another account; when it cannot, the reason is printed.
  const std::string why_not = orn::testing::WhyNotAsOtherAccount();
  ASSERT_TRUE(why_not.empty()) << why_not;
  const std::string victim = sandbox_.Path("victim");
  std::ofstream(victim, std::ios::binary) << "[ORN]\nlog=yes\n";
  const std::string shared = orn::testing::MakeSharedFolder(sandbox_.root(), "Messages");
  const std::string ini = shared + "/messages.ini";
  // For each planted form pointing at victim, the read answers the default, the write is refused,
  // and victim keeps its bytes.
  for (HostileForm form : {HostileForm::SymbolicLink, HostileForm::HardLink, HostileForm::NamedPipe}) {
    SCOPED_TRACE(ToString(form));
    std::filesystem::remove(ini);
    ASSERT_TRUE(orn::testing::PlantHostileForm(form, ini, victim));
    EXPECT_EQ(ReadProfileString(ini, "ORN", "log", "no", 64), "no");
    EXPECT_FALSE(WriteProfileString(ini, "ORN", "hidebubble", "true"));
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(victim, &bytes).ok());
    EXPECT_EQ(bytes, "[ORN]\nlog=yes\n");
  }
  std::filesystem::remove(ini);
  // 2 << 20 bytes (2 MiB) of ';' after a valid log=yes line. The default "no" shows the file was
  // not parsed.
  std::ofstream(ini, std::ios::binary) << "[ORN]\nlog=yes\n" << std::string(2 << 20, ';');
  EXPECT_EQ(ReadProfileString(ini, "ORN", "log", "no", 64), "no");

  std::filesystem::remove(ini);
  FolderLock held(shared);
  ASSERT_TRUE(held.held());
  const Clock::time_point start = Clock::now();
  EXPECT_FALSE(WriteProfileString(ini, "ORN", "hidebubble", "true"));
  // The bound allows slack over the two-second limit while still catching a write that waits for
  // the lock to be released.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
}  // namespace orn::platform
