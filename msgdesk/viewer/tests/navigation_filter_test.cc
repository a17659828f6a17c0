/*
 * Checks NavigationFilter, which turns each address the browser is about to load into a plan of
 * commands; DescribePlan, which writes a plan as text with one command per line;
 * ExecuteNavigationPlan, which carries a plan out on a NavigationHost; and HelpDocumentPath. The
 * table test compares described plans, which end in "cancel" for every address except the page
 * itself, which gets "allow". RecordingHost notes each host call in order so an executed plan can
 * be matched. The launch test runs real scripts and waits for the file they write.
 */
#include "msgdesk/viewer/navigation_filter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "msgdesk/store/machine_selection.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/message_folder.h"
#include "platform/testing/sandbox.h"

namespace orn::viewer {
namespace {

using ::testing::ElementsAre;

// kPage is the address the filter treats as the page itself; kHelp is the document that every help
// command carries.
constexpr const char* kPage = "/data/ORN/Messages/messages.html";
constexpr const char* kHelp = "/opt/orn/messg.chm";

// A fresh filter for each address keeps one case's state out of the next.
std::string Plan(const std::string& address, const std::string& page = kPage) {
  NavigationFilter filter(kHelp);
  filter.set_page_address(page);
  return DescribePlan(filter.Filter(address));
}

TEST(NavigationFilterTest, AddressesBecomeCommands) {
  struct Case {
    const char* address;
    const char* plan;
  };
  // From the table: a launch splits at the first comma only after the program name, so "a,b" stays
  // one parameter and ",x" stays a program name; each address is decoded once, so "%2525" gives
  // "%25"; a checkbox deletes only as "chk" with digits and "=on"; ids are deleted in query order;
  // a form command comes after the machine selection; and an address starting with "?" has no
  // query.
  const Case cases[] = {
      // Launches: the program and its one parameter, blanks trimmed.
      {"LAUNCH:notepad.exe", "start \"notepad.exe\" \"\"\ncancel\n"},
      {"LAUNCH:,x", "start \",x\" \"\"\ncancel\n"},
      {"LAUNCH:prog.exe%20,%20arg%20", "start \"prog.exe\" \"arg\"\ncancel\n"},
      // What the browser encodes (non-ASCII bytes, and "%" that the page wrote as "%25") decodes back.
      {"launch:/opt/j%C3%BCrgen/x.sh,%C3%BC%2525%zz", "start \"/opt/j\xC3\xBCrgen/x.sh\" \"\xC3\xBC%25%zz\"\ncancel\n"},
      {"launch:C:\\Program%20Files\\x.exe,a,b", "start \"C:\\Program Files\\x.exe\" \"a,b\"\ncancel\n"},
      {"LAUNCH:prog.exe,a;rm -rf ~", "start \"prog.exe\" \"a;rm -rf ~\"\ncancel\n"},
      // A launch that decodes to a control character starts nothing.
      {"LAUNCH:/bin/touch%00/etc/passwd,FILE", "cancel\n"},
      {"LAUNCH:prog.exe,a%0Ab", "cancel\n"},
      {"LAUNCH:prog%1B.exe,a", "cancel\n"},
      {"LAUNCH:prog.exe,%7F", "cancel\n"},
      {"LAUNCH:prog.exe,\tx", "cancel\n"},
      {"LAUNCH:SETTINGS,%00", "cancel\n"},
      {"LAUNCH:SETTINGS,", "preferences\ncancel\n"},
      {"Launch:settings,", "preferences\ncancel\n"},
      // Web links open in the user's browser.
      {"http://example.test/page?ok=1", "open \"http://example.test/page?ok=1\"\ncancel\n"},
      {"HTTPS://example.test/help", "open \"HTTPS://example.test/help\"\ncancel\n"},
      {"ftp://example.test/file", "cancel\n"},
      {"javascript:alert(1)", "cancel\n"},
      {"httpst/page?o/e1", "cancel\n"},  // no colon, no scheme: not a web link
      // Form commands.
      {"file:///data/ORN/Messages/messages.html?chk3=on&chk12=on&delete=Delete&msel=this",
       "machine-selection \"this\"\ndelete 3 12\nrefresh-viewer\nrefresh-browser\ncancel\n"},
      {"x?deleteall=1&msel=this",
       "machine-selection \"this\"\ndelete\nrefresh-viewer\nrefresh-browser\ncancel\n"},
      {"x?chk=on&chkA=on&chk5&chk7=on&delete=D", "delete 7\nrefresh-viewer\nrefresh-browser\ncancel\n"},
      {"x?msel=all&pref=Preferences", "machine-selection \"all\"\npreferences\ncancel\n"},
      {"x?msel=1234&ok=OK", "machine-selection \"1234\"\nhide\ncancel\n"},
      {"x?help=Help&msel=this", "machine-selection \"this\"\nhelp \"/opt/orn/messg.chm\"\ncancel\n"},
      {"x?refresh=1&msel=this", "machine-selection \"this\"\ncancel\n"},
      {"x?msel=bookkeeper", "machine-selection \"bookkeeper\"\nhide\ncancel\n"},  // contains "ok"
      {"x?msel=C%3A%5Cdir", "machine-selection \"C:\\dir\"\ncancel\n"},
      {"x?nothing=1", "cancel\n"},
      {"?delete=1", "cancel\n"},  // a "?" first is no query
      {"https://example.test/?delete=1", "open \"https://example.test/?delete=1\"\ncancel\n"},
      // A launch that carries a query is interpreted as well.
      {"LAUNCH:a.exe,?help", "start \"a.exe\" \"?help\"\nhelp \"/opt/orn/messg.chm\"\ncancel\n"},
      // The page itself loads.
      {kPage, "allow\n"},
      {"/DATA/orn/messages/MESSAGES.HTML", "allow\n"},
      {"file:///data/ORN/Messages/messages.html", "allow\n"},
      {"file:///data/ORN/Messages/other.html", "cancel\n"},
      // A query naming the page's path makes no other address the page.
      {"ftp://example.test/?/data/ORN/Messages/messages.html", "cancel\n"},
      {"file:///etc/passwd?/data/ORN/Messages/messages.html", "cancel\n"},
  };
  // The address is streamed into the failure message so a failing row can be told apart.
  for (const Case& test : cases) EXPECT_EQ(Plan(test.address), test.plan) << test.address;
}

// With the first-navigation flag set, the first address is allowed whatever it is, becomes the
// page address and clears the flag; kPage then counts as an ordinary address and is cancelled.
TEST(NavigationFilterTest, FirstNavigationBecomesThePageAddress) {
  NavigationFilter filter(kHelp);
  filter.set_first_navigation(true);
  filter.set_page_address(kPage);
  EXPECT_FALSE(filter.Filter("about:blank").cancel);
  EXPECT_FALSE(filter.first_navigation());
  EXPECT_EQ(filter.page_address(), "about:blank");
  EXPECT_TRUE(filter.Filter(kPage).cancel);
}

// Each filtered address is logged once, after the prefix "URL for app -- ".
TEST(NavigationFilterTest, LogsEveryAddressWhenLogging) {
  std::vector<std::string> lines;
  NavigationFilter filter(kHelp);
  filter.set_log([&lines](std::string_view line) { lines.emplace_back(line); });
  filter.Filter("LAUNCH:a.exe,b");
  EXPECT_THAT(lines, ElementsAre("URL for app -- LAUNCH:a.exe,b"));
}

// Records every host call as a line of text in call order; RunPreferences returns whatever
// preferences_cancelled holds.
class RecordingHost : public NavigationHost {
 public:
  bool RunPreferences() override {
    calls.push_back("preferences");
    return preferences_cancelled;
  }
  void Hide() override { calls.push_back("hide"); }
  void DeleteMessage(int32_t id) override { calls.push_back("delete " + std::to_string(id)); }
  void RefreshViewer() override { calls.push_back("refresh-viewer"); }
  void RefreshBrowser() override { calls.push_back("refresh-browser"); }
  void SetMachineSelection(const std::string& selection) override {
    calls.push_back("selection " + selection);
  }

  bool preferences_cancelled = false;
  std::vector<std::string> calls;
};

// The shared message folder is created because executing a machine-selection command writes the
// selection file inside it.
TEST(NavigationExecutorTest, PreferencesCancelledStopsThePlanAndLetsTheBrowserGoOn) {
  testing::Sandbox sandbox;
  platform::CreateFolders(platform::MessageFolderPath());
  NavigationFilter filter(kHelp);
  filter.set_page_address(kPage);
  RecordingHost host;

  host.preferences_cancelled = true;
  // The machine selection is written before preferences run, and it stays written even though
  // preferences were cancelled and the plan returns false.
  EXPECT_FALSE(ExecuteNavigationPlan(filter.Filter("x?msel=5678&pref=P"), &host));
  // A SETTINGS launch runs preferences too, yet with preferences still cancelled it returns true,
  // unlike the form command above.
  EXPECT_TRUE(ExecuteNavigationPlan(filter.Filter("LAUNCH:SETTINGS,"), &host));
  host.preferences_cancelled = false;  // ended with OK
  EXPECT_TRUE(ExecuteNavigationPlan(filter.Filter("x?pref=P"), &host));
  EXPECT_THAT(host.calls, ElementsAre("selection 5678", "preferences", "preferences", "preferences"));
  EXPECT_EQ(store::ReadMachineSelection(platform::MessageFolderLayout::Current().messages_ini), "5678");

  host.calls.clear();
  // The deletes follow the query's order, 2 before 0, and come after the selection and before both
  // refreshes.
  EXPECT_TRUE(ExecuteNavigationPlan(filter.Filter("x?chk2=on&chk0=on&delete=D&msel=all"), &host));
  EXPECT_THAT(host.calls, ElementsAre("selection all", "delete 2", "delete 0", "refresh-viewer",
                                      "refresh-browser"));
  EXPECT_EQ(store::ReadMachineSelection(platform::MessageFolderLayout::Current().messages_ini), "all");
}

// Messages name their programs as Windows paths; they start from where this
// system keeps those folders, directly with their one parameter.
TEST(NavigationExecutorTest, LaunchStartsProgramsWrittenAsWindowsPaths) {
  testing::Sandbox sandbox;
  NavigationFilter filter(kHelp);
  filter.set_page_address(kPage);
  RecordingHost host;
  struct Case {
    std::string written;  // as the launch address carries it
    std::string native;   // where the program lies here
  } cases[] = {
      {platform::GetFolder(platform::Folder::ProgramFiles) + "\\Tool\\tool.sh",
       platform::GetFolder(platform::Folder::ProgramFiles) + "/Tool/tool.sh"},
      {"C:\\Tools\\other.sh", platform::GetFolder(platform::Folder::SystemDrive) + "/Tools/other.sh"},
  };
  for (const Case& c : cases) {
    // Prefixes each failure with the written path, so a failure shows which of the two cases went
    // wrong.
    SCOPED_TRACE(c.written);
    const std::string marker = sandbox.Path("ran.txt");
    // The marker is removed so that the previous case's output cannot satisfy this case's wait.
    std::filesystem::remove(marker);
    platform::CreateFolders(std::filesystem::path(c.native).parent_path().string());
    // The script writes its first argument to the marker, so "first%20arg" must arrive decoded, as
    // one argument.
    platform::WriteFileAtomically(c.native, "#!/bin/sh\necho \"$1\" > '" + marker + "'\n");
    std::filesystem::permissions(c.native, std::filesystem::perms::owner_all);
    EXPECT_TRUE(ExecuteNavigationPlan(filter.Filter("LAUNCH:" + c.written + ",first%20arg"), &host));
    std::string ran;
    // The script's redirection makes the file before its line is in it.
    for (int i = 0; i < 100 && (!platform::ReadWholeFile(marker, &ran).ok() || ran.empty()); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(ran, "first arg\n");
  }
}

// The installed help documents, chosen by the user's language.
TEST(HelpDocumentTest, OpensTheUsersLanguageOrEnglish) {
  // A language with its own help folder gets its document; others, including "" and "..", fall
  // back to English, and every chosen file must exist under the binary folder.
  const std::string bin = testing::BinDir();
  struct Case {
    const char* language;
    const char* document;
  };
  const Case cases[] = {
      {"de", "help/de/messg.html"}, {"en", "help/en/messg.html"}, {"fr", "help/en/messg.html"},
      {"", "help/en/messg.html"},   {"..", "help/en/messg.html"},
  };
  for (const Case& c : cases) {
    std::string path = HelpDocumentPath(bin, c.language);
    EXPECT_EQ(path, bin + "/" + c.document) << c.language;
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
  }
}

}  // namespace
}  // namespace orn::viewer
