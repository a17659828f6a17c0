/*
 * Exercises MessageViewer end to end on real files: each test writes message files, the machine
 * selection file and the profile into the store's folders, builds a viewer over the fixture's
 * store, texts and page files, calls Refresh, and reads the written page back from disk. The
 * fixture fixes the store's clock and fills the interface texts before any viewer exists, so page
 * contents can be matched literally. The tests cover the shown page and the "new" marking, an
 * empty store and an absent template, unreadable settings files, a refresh started from inside
 * another one, and where the page file may be written.
 */
#include "msgdesk/viewer/message_viewer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <vector>
#include <string>

#include "msgdesk/store/machine_selection.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/message_folder.h"
#include "platform/profile_file.h"
#include "platform/testing/local_time.h"
#include "platform/testing/sandbox.h"

namespace orn::viewer {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class MessageViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folders are computed before any test asks for read_folder() or message_folder() to place
    // its files.
    store_.ComputeFolders();
    // A fixed local time makes whatever the store derives from its clock the same on every run.
    store_.set_clock([] { return orn::testing::LocalTime(2004, 7, 4); });
    texts_.Set("new", "NEW");
    texts_.Set("Empty", "Nothing here");
    texts_.Set("MessagesFor", "Messages for");
    texts_.Set("This", "This PC");
    texts_.Set("All", "Everything");
    texts_.Set("Title", "Nachrichtencenter");
    // The language set here is what the page declares in its lang attribute, as the first test
    // checks.
    texts_.set_language("de");
    files_ = {testing::BinDir() + "/message_t.html", "/img/", InstalledPageFiles().page_path};
  }

  // Parent folders are created first because the store's folders need not exist yet; binary mode
  // writes bytes such as "\r\n" and zero bytes unchanged.
  void Write(const std::string& path, const std::string& bytes) {
    platform::CreateFolders(std::filesystem::path(path).parent_path().string());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // The read's status is not checked, so a page that was never written simply fails the substring
  // expectations that follow.
  std::string Page() {
    std::string page;
    platform::ReadWholeFile(files_.page_path, &page);
    return page;
  }

  // Members are constructed in declaration order, so the sandbox exists before layout_ takes
  // MessageFolderLayout::Current() and before the store is built, and it is destroyed after both.
  testing::Sandbox sandbox_;
  const platform::MessageFolderLayout layout_ = platform::MessageFolderLayout::Current();
  store::MessageStore store_;
  texts::InterfaceTexts texts_;
  PageFiles files_;
};

// The profile names machine type 5678 twice, yet the viewer lists it once, in first-seen order,
// and the stored selection "1234" is the option marked SELECTED.
TEST_F(MessageViewerTest, RefreshShowsNewAndReadMessagesInTheInstalledTemplate) {
  Write(store_.read_folder() + "/old.xml",
        "<message><title>Old news</title><date_received>1/2/2004</date_received>"
        "<body>first\nsecond</body><machines>5678</machines></message>");
  Write(store_.message_folder() + "/fresh.xml",
        "<message><title>Fresh &lt;b&gt;</title><url>http://example.test/</url>"
        "<launch1><text>Run</text><app>tool.exe</app><param1>-x</param1></launch1></message>");
  Write(layout_.profile,
        "<profile><os name=\"A\"><mt>5678</mt><mt>1234</mt></os><os name=\"B\"><mt>5678</mt></os>"
        "</profile>");
  store::WriteMachineSelection(layout_.messages_ini, "1234");

  MessageViewer viewer(&store_, &texts_, files_);
  std::optional<std::string> address = viewer.Refresh();
  ASSERT_TRUE(address.has_value());
  EXPECT_EQ(*address, files_.page_path);
  EXPECT_TRUE(viewer.last_write().ok());
  EXPECT_THAT(viewer.machine_list(), ::testing::ElementsAre("5678", "1234"));
  // Refresh empties the store's new list once those messages have been put on the page.
  EXPECT_TRUE(store_.new_list().empty());  // shown, so no longer new
  EXPECT_EQ(store_.new_count(), 0);

  std::string page = Page();
  // Cutting at the block marker keeps only the generated part, since the template's entry block
  // with its placeholders stays later in the page.
  size_t entries_end = page.find("<!-- generic message -->");
  std::string shown = page.substr(0, entries_end);
  EXPECT_THAT(shown, HasSubstr("<font color=\"FF0000\">NEW</font></b> - Fresh &lt;b&gt;"));
  EXPECT_THAT(shown, HasSubstr("first<br>second"));
  EXPECT_THAT(shown, HasSubstr("name=\"chk0\""));
  EXPECT_THAT(shown, HasSubstr("name=\"chk1\""));
  // The new message is listed before the read one.
  EXPECT_LT(shown.find("Fresh"), shown.find("Old news"));
  EXPECT_THAT(shown, HasSubstr("href=\"LAUNCH:tool.exe,-x\""));
  EXPECT_THAT(shown, HasSubstr("<option value=\"1234\" SELECTED>1234</option>"));
  // The count attribute counts shown entries: the fresh message plus the read one gives 2.
  EXPECT_THAT(shown, HasSubstr("data-count=\"2\""));
  EXPECT_THAT(shown, HasSubstr("src=\"file:///img/UpArrow.gif\""));
  EXPECT_THAT(page, Not(HasSubstr("__MESSAGES__")));
  EXPECT_THAT(shown, HasSubstr("<html lang=\"de\">"));
  EXPECT_THAT(shown, HasSubstr("<title>Nachrichtencenter</title>"));
  // Only the this-machine text stays unreplaced (hidden) while there is a choice.
  std::regex placeholder("__[A-Z_]+__");
  // Collects every "__NAME__" placeholder left in the generated part; with a non-empty machine
  // list, only the this-machine text is left unreplaced.
  std::set<std::string> left;
  for (std::sregex_iterator it(shown.begin(), shown.end(), placeholder), end; it != end; ++it) {
    left.insert(it->str());
  }
  EXPECT_THAT(left, ::testing::ElementsAre("__THISMACHINETEXT__"));

  // The next refresh no longer marks it new; the page is rewritten whole.
  ASSERT_TRUE(viewer.Refresh().has_value());
  // The new list was emptied by the first refresh, so the second page carries no NEW marker.
  EXPECT_THAT(Page(), Not(HasSubstr("NEW")));
}

// An empty store still gives a page with the empty text and a selector holding only the "this"
// option; a template path that does not exist gives a page that names the template and the missing
// file.
TEST_F(MessageViewerTest, EmptyStoreAndMissingTemplate) {
  MessageViewer viewer(&store_, &texts_, files_);
  viewer.Refresh();
  std::string page = Page();
  EXPECT_THAT(page, HasSubstr("data-count=\"0\""));
  EXPECT_THAT(page, HasSubstr("Nothing here"));
  EXPECT_THAT(page, HasSubstr("<option value=\"this\">\r\n</select>"));

  files_.template_path = sandbox_.Path("no-template.html");
  MessageViewer without_template(&store_, &texts_, files_);
  without_template.Refresh();
  EXPECT_THAT(Page(), HasSubstr("template"));
  EXPECT_THAT(Page(), HasSubstr("no-template.html"));
}

// The selection file holds a zero byte, a broken section header and a 5000-character line, and the
// profile is cut off mid-element; the refresh must still succeed and keep the read message.
TEST_F(MessageViewerTest, GarbageSettingsFilesNeitherStopTheRefreshNorLoseMessages) {
  Write(store_.read_folder() + "/kept.xml", "<message><title>Kept</title></message>");
  static constexpr char kGarbageStart[] = "\0\xff[ORN\n=\n[ORN]\notherMTMandOS";
  std::string garbage(kGarbageStart, sizeof kGarbageStart - 1);  // keeps the leading zero byte
  garbage += std::string(5000, 'x') + "\n\r\n[[[\n";
  Write(layout_.messages_ini, garbage);
  Write(layout_.profile, "<profile><os><mt>12");

  MessageViewer viewer(&store_, &texts_, files_);
  ASSERT_TRUE(viewer.Refresh().has_value());
  EXPECT_TRUE(viewer.machine_list().empty());
  // Reading the selection back after the refresh gives fewer than 128 characters, so the
  // 5000-character line was not carried into it.
  EXPECT_LT(store::ReadMachineSelection(layout_.messages_ini).size(), 128u);
  EXPECT_THAT(Page(), HasSubstr("Kept"));
  EXPECT_TRUE(std::filesystem::exists(store_.read_folder() + "/kept.xml"));
}

// The store's log callback runs in the middle of a refresh and starts another one; every such
// nested call must return no address.
TEST_F(MessageViewerTest, ARefreshDoesNotRunInsideAnother) {
  Write(store_.read_folder() + "/m.xml", "<message><title>m</title></message>");
  MessageViewer viewer(&store_, &texts_, files_);
  std::vector<bool> nested_ran;
  // The store's log line comes in the middle of the refresh.
  store_.set_log([&](std::string_view) { nested_ran.push_back(viewer.Refresh().has_value()); });
  EXPECT_TRUE(viewer.Refresh().has_value());
  EXPECT_THAT(nested_ran, ::testing::Each(false));
  EXPECT_FALSE(nested_ran.empty());
  store_.set_log({});
  EXPECT_TRUE(viewer.Refresh().has_value());  // the guard was released
}

}  // namespace
}  // namespace orn::viewer

namespace orn::viewer {
namespace {

// The page the browser shows (and whose links it follows) lies in the
// person's own folder, which no other account can write: never in the
// message folder that several accounts share, never through a link.
TEST_F(MessageViewerTest, ThePageLiesInThePersonsPrivateFolder) {
  // The page path is the private folder plus "messages.html", and rfind with position 0 is a
  // prefix test: the page path must not start with the shared message folder path.
  const std::string folder = platform::UserPrivateFolder();
  const std::string page_path = InstalledPageFiles().page_path;
  EXPECT_EQ(page_path, folder + "/messages.html");
  EXPECT_EQ(page_path.rfind(platform::MessageFolderPath(), 0), std::string::npos);
  MessageViewer viewer(&store_, &texts_, files_);
  ASSERT_TRUE(viewer.Refresh().has_value());
  EXPECT_TRUE(viewer.last_write().ok()) << viewer.last_write().message;
  EXPECT_THAT(Page(), HasSubstr("Nothing here"));
  // Only the owner may read, write or enter the private folder.
  EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);

  // A folder that is a link (to a place another account could write) is
  // refused: nothing is written through it.
  std::filesystem::remove_all(folder);
  const std::string elsewhere = sandbox_.Path("elsewhere");
  std::filesystem::create_directories(elsewhere);
  std::filesystem::create_directory_symlink(elsewhere, folder);
  ASSERT_TRUE(viewer.Refresh().has_value());
  EXPECT_FALSE(viewer.last_write().ok());
  EXPECT_FALSE(std::filesystem::exists(elsewhere + "/messages.html"));
}

}  // namespace
}  // namespace orn::viewer
