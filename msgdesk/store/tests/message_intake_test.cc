/*
 * Tests MessageIntake on a sandbox with two source folders and the person's own folder with its
 * Read folder, plus one MessageStore run on the machine's folder handed to another account. Each
 * TakeIn builds a fresh intake, so the taken list file is the only thing remembered between calls.
 * The cases cover single taking, replacement under the same name, names the person already holds,
 * expiry, entries that must not be followed, and a source that disappears for a while.
 */
#include "msgdesk/store/message_intake.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "msgdesk/store/message_store.h"
#include "platform/folders.h"
#include "platform/testing/local_time.h"
#include "platform/testing/sandbox.h"

namespace orn::store {
namespace {

namespace fs = std::filesystem;

// A minimal document with a title, a body and, if given, an expiry.
std::string Message(const std::string& title, const std::string& expiry = "") {
  std::string xml = "<message><title>" + title + "</title><body>b</body>";
  if (!expiry.empty()) xml += "<date_expired>" + expiry + "</date_expired>";
  return xml + "</message>";
}

// Midnight of 4 July 2004, so "1/1/2003" is expired.
std::tm July4th2004() { return orn::testing::LocalTime(2004, 7, 4); }

// Two sources (the service's folder and the shared folder) feeding a
// person's own message folder.
class MessageIntakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const std::string& folder : {service_, shared_, own_, own_ + "/Read"}) fs::create_directories(folder);
  }

  MessageIntake Intake() const {
    // Both sources deliver into the person's folder, whose taken list lives there too.
    return MessageIntake({{service_, own_}, {shared_, own_}}, own_ + "/" + kTakenListName);
  }
  int TakeIn() const { return Intake().TakeIn(July4th2004()); }
  bool Owns(const std::string& name) const { return fs::exists(own_ + "/" + name); }

  orn::testing::Sandbox sandbox_;
  const std::string service_ = sandbox_.Path("service");
  const std::string shared_ = sandbox_.Path("shared");
  const std::string own_ = sandbox_.Path("own");
};

TEST_F(MessageIntakeTest, EachDocumentIsCopiedOnceAndTheOriginalStays) {
  testing::WriteTextFile(service_ + "/a.xml", Message("from the service"));
  testing::WriteTextFile(shared_ + "/b.xml", Message("left for everybody"));
  testing::WriteTextFile(shared_ + "/notes.txt", "not a message");
  // Only the two .xml documents arrive; notes.txt is passed over.
  EXPECT_EQ(TakeIn(), 2);
  EXPECT_EQ(testing::ReadTextFile(own_ + "/a.xml"), Message("from the service"));
  EXPECT_EQ(testing::ReadTextFile(own_ + "/b.xml"), Message("left for everybody"));
  EXPECT_FALSE(Owns("notes.txt"));
  EXPECT_TRUE(fs::exists(service_ + "/a.xml")) << "the others still take it in";

  // Moved to Read by the viewer, then deleted by the person: not taken again.
  fs::rename(own_ + "/a.xml", own_ + "/Read/a.xml");
  // The copy now sits in Read, but the taken list, not where the copy is, keeps it from being
  // taken again.
  EXPECT_EQ(TakeIn(), 0);
  fs::remove(own_ + "/Read/a.xml");
  fs::remove(own_ + "/b.xml");
  // Deleting the copies does not bring them back either.
  EXPECT_EQ(TakeIn(), 0);
  EXPECT_FALSE(Owns("a.xml") || Owns("b.xml"));
}

TEST_F(MessageIntakeTest, ADocumentReplacedUnderItsNameIsTakenAgain) {
  testing::WriteTextFile(service_ + "/Notification0921-1.xml", Message("88% full"));
  EXPECT_EQ(TakeIn(), 1);
  fs::rename(own_ + "/Notification0921-1.xml", own_ + "/Read/Notification0921-1.xml");
  // The next alert replaces the delivered file: a new file of the same name.
  const std::string next = service_ + "/.next";
  testing::WriteTextFile(next, Message("91% full"));
  // The rename puts a new file, with a new identity, under the old name.
  fs::rename(next, service_ + "/Notification0921-1.xml");
  // The name is held in Read, so the new file is recorded as taken without a copy.
  EXPECT_EQ(TakeIn(), 0) << "the person still has the first one in Read";
  fs::remove(own_ + "/Read/Notification0921-1.xml");
  // The record made at the previous call stands: freeing the name does not bring this file in.
  EXPECT_EQ(TakeIn(), 0) << "taken without a copy while the name was held";

  testing::WriteTextFile(next, Message("95% full"));
  // A third file under the name has yet another identity, and the name is free, so it is copied.
  fs::rename(next, service_ + "/Notification0921-1.xml");
  EXPECT_EQ(TakeIn(), 1);
  EXPECT_EQ(testing::ReadTextFile(own_ + "/Notification0921-1.xml"), Message("95% full"));
}

TEST_F(MessageIntakeTest, ThePersonsOwnDocumentsAndExpiredOnesAreNotCopied) {
  testing::WriteTextFile(own_ + "/same.xml", Message("the person's own server check"));
  testing::WriteTextFile(service_ + "/same.xml", Message("the service's copy"));
  testing::WriteTextFile(service_ + "/old.xml", Message("expired", "1/1/2003"));
  // same.xml is held by name and old.xml has expired: both are recorded, neither is copied.
  EXPECT_EQ(TakeIn(), 0);
  EXPECT_EQ(testing::ReadTextFile(own_ + "/same.xml"), Message("the person's own server check"));
  EXPECT_FALSE(Owns("old.xml"));
  fs::remove(own_ + "/same.xml");
  // Both stay taken after the name is freed.
  EXPECT_EQ(TakeIn(), 0) << "both were taken";
}

// What another account may leave in the shared folder under a message's
// name: nothing of it is followed, waited on or copied, and the documents
// beside it still arrive.
TEST_F(MessageIntakeTest, HostileEntriesAreNeitherFollowedNorWaitedOn) {
  const std::string secret = sandbox_.Path("secret");
  testing::WriteTextFile(secret, Message("not for the shared folder"));
  // A link, a fifo, a folder, an oversized file and a name with a newline sit beside the good
  // document.
  fs::create_symlink(secret, shared_ + "/link.xml");
  ASSERT_EQ(mkfifo((shared_ + "/fifo.xml").c_str(), 0666), 0);
  fs::create_directory(shared_ + "/folder.xml");
  testing::WriteTextFile(shared_ + "/huge.xml", std::string(kMaxIntakeDocumentBytes + 1, ' '));
  testing::WriteTextFile(shared_ + "/two\nlines.xml", Message("a name the list cannot hold"));
  testing::WriteTextFile(shared_ + "/fine.xml", Message("fine"));
  // A hard link is a regular file; with its own name it is a separate taken entry and is copied
  // too.
  fs::create_hard_link(shared_ + "/fine.xml", shared_ + "/hard.xml");  // a second name of a file: a file

  // The 2 are fine.xml and hard.xml; the fifo is not waited on, or the call would block here.
  EXPECT_EQ(TakeIn(), 2);
  for (const char* name : {"link.xml", "fifo.xml", "folder.xml", "huge.xml", "two\nlines.xml"}) {
    EXPECT_FALSE(Owns(name)) << name;
  }
  EXPECT_TRUE(Owns("fine.xml"));
  EXPECT_TRUE(Owns("hard.xml"));
  // Nothing new is copied at a second call.
  EXPECT_EQ(TakeIn(), 0);
}

TEST_F(MessageIntakeTest, ASourceThatCannotBeReadKeepsWhatWasTakenFromIt) {
  testing::WriteTextFile(service_ + "/a.xml", Message("a"));
  EXPECT_EQ(TakeIn(), 1);
  fs::remove(own_ + "/a.xml");
  fs::rename(service_, service_ + ".away");
  // While the source cannot be read nothing comes from it.
  EXPECT_EQ(TakeIn(), 0);
  fs::rename(service_ + ".away", service_);
  // Its entries were kept in the list while it was missing, so a.xml is not copied again when it
  // returns.
  EXPECT_EQ(TakeIn(), 0) << "not taken twice";
}

// On a machine whose message folder the service account keeps, the Message
// Center of a person works on its own folder: the service's document is
// listed, moved to the person's Read and deleted there, and stays for the
// others.
TEST(MessageStoreIntakeTest, APersonsViewerWorksOnCopiesOfTheMachinesDocuments) {
  orn::testing::Sandbox sandbox;
  // Handing files to another account needs root; without it the test fails rather than passing
  // unrun.
  if (geteuid() != 0) GTEST_FAIL() << "needs root to hand the machine's folder to another account";
  const std::string machine = platform::GetFolder(platform::Folder::CommonAppData) + "/ORN/Messages";
  fs::create_directories(machine);
  testing::WriteTextFile(machine + "/alert.xml", Message("disk nearly full"));
  // The folder and its document now belong to an account other than the test's.
  ASSERT_EQ(chown(machine.c_str(), 4242, 4242), 0);
  ASSERT_EQ(chown((machine + "/alert.xml").c_str(), 4242, 4242), 0);

  MessageStore store;
  store.ComputeFolders();
  store.set_clock(July4th2004);
  // Interval 7, categories 1, 2 and 4 on, and 0x111 admits all three importance levels for fixes
  // and alerts; the document has no category anyway.
  store.set_preferences({7, 1, 1, 0x111, 1, 0x111});
  // The person's message folder is not the machine's.
  EXPECT_NE(store.message_folder(), machine);
  store.LoadMessageList();
  // The copy is taken in and counted in one LoadMessageList call, then moved to the person's Read.
  EXPECT_EQ(store.new_count(), 1);
  ASSERT_EQ(store.read_list().size(), 1u);
  EXPECT_EQ(store.read_list()[0].title, "disk nearly full");
  EXPECT_EQ(store.read_list()[0].path, store.read_folder() + "/alert.xml");
  store.DeleteMessage(store.read_list()[0].id);
  store.LoadMessageList();
  EXPECT_TRUE(store.read_list().empty());
  // After the delete, the taken list keeps the copy from coming back, so it is neither counted nor
  // listed.
  EXPECT_EQ(store.new_count(), 0);
  EXPECT_EQ(testing::ReadTextFile(machine + "/alert.xml"), Message("disk nearly full")) << "the original is untouched";
}

}  // namespace
}  // namespace orn::store
