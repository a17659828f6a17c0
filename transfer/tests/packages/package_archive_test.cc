/*
 * Tests PackageArchive, which opens a zip or cabinet package, lists its entries and writes them
 * under destination folders. The tests check that names are vetted, that links are neither created
 * nor followed, and that decompressed bytes are capped for each opened package. They also check
 * that damaged or cut-short input fails, and that an interrupted write leaves no partial file.
 * ExtractEach takes a callback that maps each entry name to a list of folders, and it can report
 * every path it wrote. Each test uses a fresh sandbox holding "dest" and "package.zip".
 */
#include "transfer/package_archive.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "platform/testing/sandbox.h"
#include "platform/testing/test_archives.h"

namespace orn::transfer {
namespace {
namespace fs = std::filesystem;
using testing::ArchiveItem;

class PackageArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dest_ = sandbox_.Path("dest");
    fs::create_directories(dest_);
    zip_ = sandbox_.Path("package.zip");
  }
  // Every file below the sandbox root, relative to it.
  std::vector<std::string> AllFiles() const {
    std::vector<std::string> files;
    for (const auto& item : fs::recursive_directory_iterator(sandbox_.root())) {
      // Directories are left out, so an empty folder never shows up, and package.zip itself is
      // always listed.
      if (!item.is_directory()) files.push_back(fs::relative(item.path(), sandbox_.root()).string());
    }
    std::sort(files.begin(), files.end());
    return files;
  }
  orn::testing::Sandbox sandbox_;
  std::string dest_;
  std::string zip_;
};

TEST(EntryNameTest, UnsafeNamesAreRecognised) {
  struct Case {
    const char* name;
    bool safe;
  } cases[] = {
      {"message.xml", true},       {"sub/dir/a.txt", true},  {"sub\\a.txt", true},
      {"a..b.txt", true},          {"./a.txt", true},        {"", false},
      {"/etc/passwd", false},      {"\\windows\\x", false},  {"../up.txt", false},
      {"a/../../up.txt", false},   {"a\\..\\up", false},     {"..", false},
      {"C:\\boot.ini", false},     {"c:relative", false},    {"sub/..", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSafeEntryName(c.name), c.safe) << c.name;
}

TEST_F(PackageArchiveTest, ListsEntriesInOrderWithFolderMarks) {
  testing::WriteZip(zip_, {{"Setup/", "", ArchiveItem::Folder}, {"Setup/ndu.exe", "x"}, {"readme.txt", "r"}});
  PackageArchive archive;
  ASSERT_TRUE(archive.Open(zip_));
  std::vector<std::string> names;
  ASSERT_TRUE(archive.List(&names));
  // Folder entries keep their place in archive order and carry the "(*) " mark ahead of the name.
  EXPECT_EQ(names, (std::vector<std::string>{"(*) Setup/", "Setup/ndu.exe", "readme.txt"}));
}

TEST_F(PackageArchiveTest, ExtractFindsFirstMatchWithoutRegardToCaseAndKeepsSubFolders) {
  testing::WriteZip(zip_, {{"Docs/Message.XML", "first"}, {"docs/message.xml", "second"}});
  PackageArchive archive;
  ASSERT_TRUE(archive.Open(zip_));
  // The lookup ignores case, but the file is written under the first matching entry's own
  // spelling, "Docs/Message.XML", and the later duplicate is not written.
  EXPECT_TRUE(archive.Extract("DOCS/MESSAGE.xml", dest_));
  EXPECT_EQ(testing::ReadTextFile(dest_ + "/Docs/Message.XML"), "first");
  EXPECT_FALSE(fs::exists(dest_ + "/docs/message.xml"));
  EXPECT_FALSE(archive.Extract("missing.txt", dest_));
}

TEST_F(PackageArchiveTest, UnsafeEntriesAndLinksAreNeverWritten) {
  testing::WriteZip(zip_, {{"../escape.txt", "bad"},
                           {"/abs.txt", "bad"},
                           {"a/../../escape2.txt", "bad"},
                           {"C:\\drive.txt", "bad"},
                           {"link", "/etc", ArchiveItem::Symlink},
                           {"link/passwd", "bad"},
                           {"ok.txt", "good"}});
  PackageArchive archive;
  ASSERT_TRUE(archive.Open(zip_));
  // Asking for an unsafe name or a link by name fails outright instead of writing anything.
  EXPECT_FALSE(archive.Extract("../escape.txt", dest_));
  EXPECT_FALSE(archive.Extract("link", dest_));
  std::vector<std::string> written;
  archive.ExtractEach([&](const std::string&) { return std::vector<std::string>{dest_}; }, &written);
  // "link/passwd" ends up under a real folder "dest/link", because the symlink entry was never
  // created; nothing escapes dest.
  EXPECT_EQ(AllFiles(), (std::vector<std::string>{"dest/link/passwd", "dest/ok.txt", "package.zip"}));
  EXPECT_FALSE(fs::is_symlink(dest_ + "/link"));
}

TEST_F(PackageArchiveTest, ExistingLinksAreReplacedOrRefusedNeverFollowed) {
  std::string outside = sandbox_.Path("outside");
  fs::create_directories(outside);
  testing::WriteTextFile(outside + "/target.txt", "untouched");
  fs::create_symlink(outside + "/target.txt", dest_ + "/file.txt");
  fs::create_symlink(outside, dest_ + "/folder");
  testing::WriteZip(zip_, {{"file.txt", "new"}, {"folder/planted.txt", "bad"}});
  PackageArchive archive;
  ASSERT_TRUE(archive.Open(zip_));
  // The link to a file is replaced by a regular file. The link to a folder is refused, which makes
  // the whole run Failed, while the other entry is still written.
  EXPECT_EQ(archive.ExtractEach([&](const std::string&) { return std::vector<std::string>{dest_}; }),
            ExtractOutcome::Failed);
  EXPECT_EQ(testing::ReadTextFile(outside + "/target.txt"), "untouched");
  EXPECT_FALSE(fs::is_symlink(dest_ + "/file.txt"));
  EXPECT_EQ(testing::ReadTextFile(dest_ + "/file.txt"), "new");
  EXPECT_FALSE(fs::exists(outside + "/planted.txt"));
}

TEST_F(PackageArchiveTest, ReadOnlyFilesAreReplacedAndExecuteBitsKept) {
  testing::WriteTextFile(dest_ + "/locked.txt", "old");
  fs::permissions(dest_ + "/locked.txt", fs::perms::owner_read);
  // Mode 04777 asks for setuid and world write. The checks below expect the owner execute bit kept
  // and both of those bits dropped.
  testing::WriteZip(zip_, {{"locked.txt", "new"}, {"run.sh", "#!/bin/sh\n", ArchiveItem::File, 04777}});
  PackageArchive archive;
  ASSERT_TRUE(archive.Open(zip_));
  EXPECT_EQ(archive.ExtractEach([&](const std::string&) { return std::vector<std::string>{dest_}; }),
            ExtractOutcome::Ok);
  EXPECT_EQ(testing::ReadTextFile(dest_ + "/locked.txt"), "new");
  fs::perms perms = fs::status(dest_ + "/run.sh").permissions();
  EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(perms & (fs::perms::set_uid | fs::perms::others_write), fs::perms::none);
}

TEST_F(PackageArchiveTest, DecompressionBombStopsAtTheLimitAndLeavesNoPartialFile) {
  testing::WriteZip(zip_, {{"small.txt", "fine"}, {"bomb.bin", "", ArchiveItem::File, 0644, 64ull << 20}});
  // 64 MiB of zeros packs into under 1 MiB, so only a limit on output can stop it, not the
  // archive's size.
  ASSERT_LT(fs::file_size(zip_), 1u << 20);  // highly compressed
  struct Case {
    ArchiveLimits limits;
  } cases[] = {{{uint64_t{1} << 30, 200}}, {{uint64_t{8} << 20, 100000}}};
  for (const Case& c : cases) {
    PackageArchive archive(ArchiveFormat::Zip, c.limits);
    ASSERT_TRUE(archive.Open(zip_));
    EXPECT_EQ(archive.ExtractEach([&](const std::string&) { return std::vector<std::string>{dest_}; }),
              ExtractOutcome::LimitExceeded);
    // The entry that hit the limit is removed, while small.txt, written before it, stays.
    EXPECT_FALSE(fs::exists(dest_ + "/bomb.bin"));
    EXPECT_EQ(testing::ReadTextFile(dest_ + "/small.txt"), "fine");
  }
}

TEST_F(PackageArchiveTest, TheLimitHoldsForThePackageOverAllItsExtractions) {
  testing::WriteZip(zip_, {{"first.bin", "", ArchiveItem::File, 0644, 5ull << 20},
                           {"second.bin", "", ArchiveItem::File, 0644, 5ull << 20}});
  // Two 5 MiB entries total 10 MiB against an 8 MiB budget, so the first extraction fits and the
  // second cannot.
  PackageArchive archive(ArchiveFormat::Zip, {uint64_t{8} << 20, 100000});
  ASSERT_TRUE(archive.Open(zip_));
  EXPECT_TRUE(archive.Extract("first.bin", dest_));
  EXPECT_EQ(archive.ExtractEach([&](const std::string& name) {
              // An empty folder list means "do not extract", so first.bin is not written again and
              // charged twice.
              return name == "second.bin" ? std::vector<std::string>{dest_} : std::vector<std::string>{};
            }),
            ExtractOutcome::LimitExceeded);
  EXPECT_FALSE(fs::exists(dest_ + "/second.bin"));
  ASSERT_TRUE(archive.Open(zip_));  // opening again starts a new budget
  EXPECT_TRUE(archive.Extract("second.bin", dest_));
}

TEST_F(PackageArchiveTest, FilesThatAreNotZipsOrAreCutShortFail) {
  testing::WriteTextFile(zip_, "this is not an archive at all");
  PackageArchive archive;
  // A file without a valid archive structure fails Open and leaves the archive closed. A path that
  // does not exist fails as well.
  EXPECT_FALSE(archive.Open(zip_));
  EXPECT_FALSE(archive.IsOpen());
  EXPECT_FALSE(archive.Open(sandbox_.Path("missing.zip")));

  std::string whole = sandbox_.Path("whole.zip");
  std::string content(200000, 'x');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + (i * 7919) % 26);
  testing::WriteZip(whole, {{"big.txt", content}, {"after.txt", "after"}});
  std::string bytes = testing::ReadTextFile(whole);
  testing::WriteTextFile(zip_, bytes.substr(0, bytes.size() / 3));
  // The check only runs if Open accepts the truncated file. When it does, extraction must fail
  // rather than stop quietly, and it must not reach after.txt.
  if (archive.Open(zip_)) {
    EXPECT_EQ(archive.ExtractEach([&](const std::string&) { return std::vector<std::string>{dest_}; }),
              ExtractOutcome::Failed);
    EXPECT_FALSE(fs::exists(dest_ + "/after.txt"));
  }
}

TEST_F(PackageArchiveTest, OneEntryMayGoToSeveralFolders) {
  testing::WriteZip(zip_, {{"a.txt", "A"}});
  PackageArchive archive;
  ASSERT_TRUE(archive.Open(zip_));
  std::vector<std::string> written;
  EXPECT_EQ(archive.ExtractEach(
                [&](const std::string&) { return std::vector<std::string>{dest_ + "/one", dest_ + "/two/"}; },
                &written),
            ExtractOutcome::Ok);
  EXPECT_EQ(written, (std::vector<std::string>{dest_ + "/one/a.txt", dest_ + "/two/a.txt"}));
  EXPECT_EQ(testing::ReadTextFile(dest_ + "/two/a.txt"), "A");
}

// A cabinet of two members, "a" and "b", whose folder claims 255 data blocks
// where it has one: the reader fails member "a" as beyond repair, and asking
// it for the next member after that reads from a null pointer.
const std::string kDamagedCabinet(
    "MSCF\0\0\0\0]\0\0\0\0\0\0\0,\0\0\0\0\0\0\0\x03\x01\x01\0\x02\0\0\0\0\0\0\0"
    "P\0\0\0\xff\0\0\0\x03\0\0\0\0\0\0\0\0\0\x8f]\x02\x97 \0a\0\x02\0\0\0\x03\0\0\0\0\0"
    "\x8f]\x02\x97 \0b\0gi\x0fx\x05\0\x05\0hi\nx\n",
    93);

TEST_F(PackageArchiveTest, DamagedCabinetStopsAtTheFirstFatalAnswer) {
  std::string cab = sandbox_.Path("damaged.cab");
  testing::WriteTextFile(cab, kDamagedCabinet);
  PackageArchive archive(ArchiveFormat::Cabinet);
  ASSERT_TRUE(archive.Open(cab));
  // The first fatal answer from the reader ends the run: last_error is set, nothing lands in dest,
  // and member "b" is not read afterwards, even when asked for by name.
  EXPECT_EQ(archive.ExtractEach([&](const std::string&) { return std::vector<std::string>{dest_}; }),
            ExtractOutcome::Failed);
  EXPECT_FALSE(archive.last_error().empty());
  EXPECT_TRUE(fs::is_empty(dest_));
  EXPECT_FALSE(archive.Extract("b", dest_));
}

TEST_F(PackageArchiveTest, OnlyStoredAndDeflatedZipEntriesAreDecompressed) {
  // LZMA properties declaring a 2 GiB dictionary, which the decoder would
  // reserve before its first output byte.
  const std::string lzma_header("\x09\x14\x05\x00\x5d\x00\x00\x00\x80", 9);
  struct Case {
    const char* kind;
    uint16_t method;  // 0: written by the archive library
    testing::ZipCompression compression;
    const char* refused_as;  // nullptr: extracted
  } cases[] = {
      {"deflate", 0, testing::ZipCompression::Deflate, nullptr},
      {"stored", 0, testing::ZipCompression::Store, nullptr},
      {"lzma", 14, {}, "compressed with lzma, which packages do not use"},
      {"bzip2", 12, {}, "compressed with bzip, which packages do not use"},
      {"xz", 95, {}, "compressed with xz, which packages do not use"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Each case starts without dest, so a file left by an earlier case cannot make a later check
    // pass.
    fs::remove_all(dest_);
    if (c.method == 0) {
      testing::WriteZip(zip_, {{"doc.xml", "<message/>"}}, c.compression);
    } else {
      // The raw entry carries the compression method number directly, bypassing the archive
      // library, which writes only deflate or stored.
      testing::WriteZipOfRawEntry(zip_, "doc.xml", c.method, lzma_header + std::string(35, '\0'), 100);
    }
    PackageArchive archive;
    ASSERT_TRUE(archive.Open(zip_));
    std::vector<std::string> names;
    std::vector<SkippedEntry> skipped;
    EXPECT_TRUE(archive.List(&names, &skipped));
    // A refused entry still appears in the names. It is also reported in skipped, and Extract
    // writes nothing for it.
    EXPECT_EQ(names, std::vector<std::string>{"doc.xml"});
    if (c.refused_as) {
      ASSERT_EQ(skipped.size(), 1u);
      EXPECT_EQ(skipped[0].name, "doc.xml");
      EXPECT_EQ(skipped[0].reason, c.refused_as);
    } else {
      EXPECT_TRUE(skipped.empty());
    }
    EXPECT_EQ(archive.Extract("doc.xml", dest_), c.refused_as == nullptr);
    EXPECT_EQ(fs::exists(dest_ + "/doc.xml"), c.refused_as == nullptr);
  }
}

TEST_F(PackageArchiveTest, EntriesThatAreNeverWrittenAreListedWithTheirReason) {
  testing::WriteZip(zip_, {{"../escape.txt", "bad"},
                           {"/abs.txt", "bad"},
                           {"C:\\drive.txt", "bad"},
                           {"link", "/etc", ArchiveItem::Symlink},
                           {"ok.txt", "good"}});
  PackageArchive archive;
  ASSERT_TRUE(archive.Open(zip_));
  std::vector<std::string> names;
  std::vector<SkippedEntry> skipped;
  ASSERT_TRUE(archive.List(&names, &skipped));
  const char* unsafe = "an absolute name, a drive or a \"..\" component";
  // Skipped entries come back in archive order. The three unsafe names share one reason text, and
  // the symlink gets its own.
  ASSERT_EQ(skipped.size(), 4u);
  EXPECT_EQ(skipped[0].name, "../escape.txt");
  EXPECT_EQ(skipped[0].reason, unsafe);
  EXPECT_EQ(skipped[1].name, "/abs.txt");
  EXPECT_EQ(skipped[2].reason, unsafe);
  EXPECT_EQ(skipped[3].name, "link");
  EXPECT_EQ(skipped[3].reason, "a link");
}

// A process that dies while it writes a large document (here: it passes its
// file-size limit, and the system ends it on the spot) leaves no part of it.
TEST_F(PackageArchiveTest, ProcessEndedWhileExtractingLeavesNoPartialFile) {
  testing::WriteZip(zip_, {{"big.xml", "<message>", ArchiveItem::File, 0644, 16ull << 20}});
  // The size-limit signal ends only the child, so the test process can inspect what the child left
  // behind.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A 1 MiB file-size limit sits well below the 16 MiB document, so the write is cut off
    // partway.
    struct rlimit limit = {1 << 20, 1 << 20};
    setrlimit(RLIMIT_FSIZE, &limit);
    // Restoring the default action makes SIGXFSZ terminate the process instead of letting the
    // write just fail.
    signal(SIGXFSZ, SIG_DFL);
    // The 1 GiB budget keeps the archive's own limit from stopping the write before the system
    // does.
    PackageArchive archive(ArchiveFormat::Zip, {uint64_t{1} << 30, 100000});
    if (archive.Open(zip_)) archive.Extract("big.xml", dest_);
    // _exit leaves the child without running test-framework teardown or flushing buffers inherited
    // from the parent.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  // Killed mid-write, the child leaves dest_ empty, so no partly written big.xml remains.
  EXPECT_TRUE(fs::is_empty(dest_));
}

}  // namespace
}  // namespace orn::transfer
