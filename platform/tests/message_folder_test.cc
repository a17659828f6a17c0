/*
 * Tests MessageFolderLayout, which spells every place of the message folder under a base path. It
 * also covers Current() for this machine, which computes paths without creating anything, and
 * CreateMessageFolders, which makes the message and read folders. The last test shows that when
 * another account owns the machine folder, this account uses a private folder of its own. Its
 * SharedMessageSources then lists the machine's folders as places to take messages from.
 */
#include "platform/message_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/sandbox.h"

namespace orn::platform {
namespace {

TEST(MessageFolderTest, EveryPlaceHasItsOneSpelling) {
  // Below appends "ORN/Messages" to the base; At, at the end, takes its argument as the message
  // folder itself.
  const MessageFolderLayout layout = MessageFolderLayout::Below("/data");
  struct Case {
    const char* name;
    // A reference is enough, because layout outlives the case table.
    const std::string& path;
    const char* expected;
  };
  const Case cases[] = {
      {"message folder", layout.message_folder, "/data/ORN/Messages"},
      {"read folder", layout.read_folder, "/data/ORN/Messages/Read"},
      {"settings", layout.messages_ini, "/data/ORN/Messages/messages.ini"},
      {"activity log", layout.activity_log, "/data/ORN/Messages/log.dat"},
      {"profile folder", layout.profile_folder, "/data/ORN/Messages/profile"},
      {"profile", layout.profile, "/data/ORN/Messages/profile/profile.xml"},
      {"OS catalogue", layout.os_list, "/data/ORN/Messages/profile/oslist.xml"},
      {"id list", layout.id_list, "/data/ORN/Messages/profile/msghistory"},
      {"net folder", layout.net_folder, "/data/ORN/Messages/net"},
      {"message list", layout.message_list, "/data/ORN/Messages/net/mgs.xml"},
      {"payload folder", layout.payload_folder, "/data/ORN/Messages/TBS"},
      {"engine logs", layout.engine_log_folder, "/data/ORN/Messages/logs"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.path, c.expected) << c.name;

  // The trailing slash is not doubled: "/m/" yields "/m/Read".
  EXPECT_EQ(MessageFolderLayout::At("/m/").read_folder, "/m/Read");
}

TEST(MessageFolderTest, ThisMachinesLiesInItsCommonApplicationData) {
  orn::testing::Sandbox sandbox;
  const MessageFolderLayout layout = MessageFolderLayout::Current();
  EXPECT_EQ(layout.message_folder, MessageFolderPath());
  EXPECT_EQ(layout.message_folder, GetFolder(Folder::CommonAppData) + "/ORN/Messages");
  EXPECT_FALSE(std::filesystem::exists(layout.message_folder)) << "nothing is made unasked";
}

TEST(MessageFolderTest, CreatesTheMessageAndReadFolders) {
  orn::testing::Sandbox sandbox;
  const MessageFolderLayout layout = MessageFolderLayout::Current();
  // Success here also covers creating the parents, since the sandbox starts without them.
  ASSERT_TRUE(CreateMessageFolders(layout));
  EXPECT_TRUE(std::filesystem::is_directory(layout.read_folder));
  // Calling it again on folders that already exist still succeeds.
  EXPECT_TRUE(CreateMessageFolders(layout)) << "folders that exist are fine";

  // A file where the read folder belongs.
  std::filesystem::remove(layout.read_folder);
  // A regular file at the read folder's path makes creation fail; it is not replaced.
  std::ofstream(layout.read_folder) << "in the way";
  EXPECT_FALSE(CreateMessageFolders(layout));
}

// A machine folder another account keeps: this account uses a message
// folder of its own, private to it, and takes in from the machine's and the
// shared folder.
TEST(MessageFolderTest, AnotherAccountsMachineFolderIsOnlyASource) {
  orn::testing::Sandbox sandbox;
  const std::string common = GetFolder(Folder::CommonAppData);
  const std::string machine = common + "/ORN/Messages";
  // While the machine folder is this account's, even before it exists, there are no sources to
  // take in from.
  EXPECT_TRUE(SharedMessageSources().empty()) << "the account keeps the machine's folder itself";
  std::filesystem::create_directories(machine);
  EXPECT_EQ(MessageFolderPath(), machine);

  // Handing the folder to uid 4242 needs root; otherwise the test fails here.
  if (geteuid() != 0) GTEST_FAIL() << "needs root to hand the folder to another account";
  ASSERT_EQ(chown(machine.c_str(), 4242, 4242), 0);
  const std::string own = GetFolder(Folder::LocalAppData) + "/Messages";
  const MessageFolderLayout layout = MessageFolderLayout::Current();
  EXPECT_EQ(layout.message_folder, own);
  EXPECT_EQ(MessageFolderPath(), own);
  ASSERT_TRUE(CreateMessageFolders(layout));
  for (const std::string& folder : {layout.message_folder, layout.read_folder}) {
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    // The account's own folders are created with mode 0700, private to it.
    EXPECT_EQ(info.st_mode & 07777, 0700u) << folder;
  }

  const std::vector<MessageSource> sources = SharedMessageSources();
  // Three sources, in order: the machine folder into the account's own folder, the machine's TBS
  // into its own TBS, and SharedMessages into its own folder.
  ASSERT_EQ(sources.size(), 3u);
  EXPECT_EQ(sources[0].folder, machine);
  EXPECT_EQ(sources[0].destination, own);
  EXPECT_EQ(sources[1].folder, machine + "/TBS");
  EXPECT_EQ(sources[1].destination, own + "/TBS");
  EXPECT_EQ(sources[2].folder, common + "/ORN/SharedMessages");
  EXPECT_EQ(sources[2].destination, own);
}

}  // namespace
}  // namespace orn::platform
