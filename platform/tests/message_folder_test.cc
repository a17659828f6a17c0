#include "platform/message_folder.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/testing/sandbox.h"

namespace orn::platform {
namespace {

TEST(MessageFolderTest, EveryPlaceHasItsOneSpelling) {
  const MessageFolderLayout layout = MessageFolderLayout::Below("/data");
  struct Case {
    const char* name;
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
  ASSERT_TRUE(CreateMessageFolders(layout));
  EXPECT_TRUE(std::filesystem::is_directory(layout.read_folder));
  EXPECT_TRUE(CreateMessageFolders(layout)) << "folders that exist are fine";

  // A file where the read folder belongs.
  std::filesystem::remove(layout.read_folder);
  std::ofstream(layout.read_folder) << "in the way";
  EXPECT_FALSE(CreateMessageFolders(layout));
}

}  // namespace
}  // namespace orn::platform
