/*
 * Checks the page generator's functions on a small template that uses each placeholder once,
 * between "|" separators, so that a generated page can be compared exactly. Generate fixes the
 * texts and settings, Listed builds a record that is shown as an entry, and Entries cuts out the
 * text that __MESSAGES__ became. The tests cover how message texts are escaped, link and launch
 * rows, the new marker, the template's texts, image addresses, the declared language and title,
 * the machine selector, templates with broken markers, repeated placeholders and ReplaceAll on its
 * own.
 */
#include "msgdesk/viewer/page_generator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orn::viewer {
namespace {

using store::MessageRecord;
using ::testing::HasSubstr;
using ::testing::Not;

// Every placeholder, with the entry block in its comment as the markers expect.
constexpr const char* kTemplate =
    "T:__DELETETEXT__|__HELPTEXT__|__PREFTEXT__|__OKTEXT__|__SELVIS__|__THISVIS__|"
    "__THISMACHINETEXT__|__EMPTY__|__IMAGEDIR__|__MACHINES__\n"
    "S:__SELECTOR__\n"
    "<!-- generic message --><!--\n"
    "[__ID__|__TITLE__|__DATE__|__TEXT__|__LINK__|__LAUNCH__|__CATEGORY__|__MACHINES_SUPPORTED__|"
    "__IMAGEDIR__]\n"
    " -->\n"
    "<!-- end generic message -->\n"
    "M:__MESSAGES__:E";

// No "ThisMachineOnly" text is set here, so the this-machine placeholder becomes "Messages for"
// and "This PC" joined by a space, as the empty-page test shows.
texts::InterfaceTexts Texts() {
  texts::InterfaceTexts texts;
  texts.Set("Delete", "Delete");
  texts.Set("Help", "Help");
  texts.Set("Preferences", "Preferences");
  texts.Set("OK", "OK");
  texts.Set("MessagesFor", "Messages for");
  texts.Set("This", "This PC");
  texts.Set("All", "All");
  texts.Set("Empty", "No messages");
  texts.Set("new", "NEW");
  return texts;
}

MessageRecord Listed(int32_t id, std::string title) {
  MessageRecord record;
  record.id = id;
  record.title = std::move(title);
  record.listed = true;
  return record;
}

// The image folder ends with a separator, as PageSettings expects, and the programs folder
// contains a space, to show it is put into launches as written.
PageSettings Settings(std::vector<std::string> machines = {}, std::string selection = "this") {
  return {std::move(machines), std::move(selection), "/opt/orn/images/", "/opt/Program Files"};
}

// The text between "M:" and ":E": the entries.
std::string Entries(const std::string& page) {
  // Adding 2 skips the "M:" marker itself.
  size_t start = page.rfind("M:") + 2;
  return page.substr(start, page.rfind(":E") - start);
}

std::string Generate(const std::vector<MessageRecord>& records,
                     const PageSettings& settings = Settings(), IsNewRecord is_new = {}) {
  return GeneratePage(kTemplate, Texts(), settings, records, is_new);
}

// Placeholder names inside message texts stay as written because inserted text is not searched
// again; the body's newlines become "<br>"; the category gets its bold label in front; the block's
// __IMAGEDIR__ is left as it is in every entry; and the link and launch fields stay empty.
TEST(PageGeneratorTest, MessageTextsAreShownAsWrittenNeverAsMarkup) {
  MessageRecord record = Listed(4, "<script>location='LAUNCH:calc.exe,'</script> & __DATE__");
  record.body = "line 1\n<b onmouseover=\"x()\">line 2</b>\n__MESSAGES__ __ID__";
  record.date_received = "7/4/2004\"><img src=x onerror=alert(1)>";
  record.category = "<i>3</i>";
  record.machines = "1234\" onclick=\"x()";
  std::string entries = Entries(Generate({record}));

  EXPECT_EQ(entries,
            "\n[4|&lt;script&gt;location='LAUNCH:calc.exe,'&lt;/script&gt; &amp; __DATE__|"
            "7/4/2004&quot;&gt;&lt;img src=x onerror=alert(1)&gt;|"
            "line 1<br>&lt;b onmouseover=&quot;x()&quot;&gt;line 2&lt;/b&gt;<br>__MESSAGES__ __ID__|"
            "||<b>Message Category</b> - &lt;i&gt;3&lt;/i&gt;|1234&quot; onclick=&quot;x()|"
            "__IMAGEDIR__]\n");
}

TEST(PageGeneratorTest, LinkRows) {
  struct Case {
    const char* url;
    const char* urltext;
    std::string expected;
  };
  // Both the internet image and the launch arrow are addressed from the image folder as a file
  // address.
  const std::string image = "<img border=0 alt=\"\" src=\"file:///opt/orn/images/internet.gif\">";
  // An empty url gives no row at all. A web address gets an image link and a text link, with the
  // url as the text when urltext is empty. Any other address is shown as plain text, as urltext
  // followed by the address in brackets. A leading space makes the address not a web address, and
  // the space is kept.
  const Case cases[] = {
      {"", "ignored", ""},
      {"http://example.test/a?b=1&c=2", "",
       "<tr><td></td><td><font size=\"2\"><a href=\"http://example.test/a?b=1&amp;c=2\">" + image +
           "</a> <a href=\"http://example.test/a?b=1&amp;c=2\">http://example.test/a?b=1&amp;c=2</a>"
           "</font></td></tr>"},
      {"HTTPS://example.test/", "Read <more>",
       "<tr><td></td><td><font size=\"2\"><a href=\"HTTPS://example.test/\">" + image +
           "</a> <a href=\"HTTPS://example.test/\">Read &lt;more&gt;</a></font></td></tr>"},
      {"javascript:alert(1)", "",
       "<tr><td></td><td><font size=\"2\">" + image + " javascript:alert(1)</font></td></tr>"},
      {"LAUNCH:evil.exe,x", "Click",
       "<tr><td></td><td><font size=\"2\">" + image + " Click (LAUNCH:evil.exe,x)</font></td></tr>"},
      {" http://spaced.test/", "",
       "<tr><td></td><td><font size=\"2\">" + image + "  http://spaced.test/</font></td></tr>"},
  };
  for (const Case& test : cases) {
    MessageRecord record = Listed(0, "t");
    record.url = test.url;
    record.urltext = test.urltext;
    EXPECT_EQ(Entries(Generate({record})),
              "\n[0|t|||" + test.expected + "||<b>Message Category</b> - |this|__IMAGEDIR__]\n")
        << test.url;
  }
}

TEST(PageGeneratorTest, LaunchRowsNeedTheFirstLaunchText) {
  auto row = [](const std::string& app_param, const std::string& text) {
    return "<tr><td></td><td><font size=\"2\"><a href=\"LAUNCH:" + app_param +
           "\"><img border=0 alt=\"\" src=\"file:///opt/orn/images/UpArrow.gif\"></a> <a href=\"LAUNCH:" +
           app_param + "\">" + text + "</a></font></td></tr>";
  };
  // Launch rows depend on the first launch slot: with it empty, the filled second and third slots
  // give no rows either.
  MessageRecord only_later = Listed(0, "a");
  only_later.launch[1] = {"Second", "two.exe", "2"};
  only_later.launch[2] = {"Third", "three.exe", "3"};
  EXPECT_THAT(Entries(Generate({only_later})), Not(HasSubstr("LAUNCH")));

  MessageRecord launches = Listed(0, "a");
  // "%programfiles%" is replaced in both the program and its parameter, quotes become "&quot;", a
  // slot with empty text is skipped, and "%" in a parameter becomes "%25" in the address but stays
  // as it is in the visible text.
  launches.launch[0] = {"Run \"it\"", "%programfiles%\\Tool\\t.exe", "-x \"%programfiles%\""};
  launches.launch[1] = {"", "skipped.exe", ""};
  launches.launch[2] = {"Third 100%", "three.exe", "50%"};  // "%" in the address is "%25"
  std::string entries = Entries(Generate({launches}));
  EXPECT_THAT(entries, HasSubstr(row("/opt/Program Files\\Tool\\t.exe,-x &quot;/opt/Program Files&quot;",
                                     "Run &quot;it&quot;") +
                                 row("three.exe,50%25", "Third 100%")));
  EXPECT_THAT(entries, Not(HasSubstr("skipped")));
}

TEST(PageGeneratorTest, NewMessagesAreMarkedAndOnlyListedPresentRecordsShown) {
  MessageRecord fresh = Listed(0, "Fresh");
  MessageRecord old = Listed(1, "Old");
  MessageRecord deleted = Listed(2, "Deleted");
  deleted.present = false;
  MessageRecord unlisted = Listed(3, "Unlisted");
  unlisted.listed = false;
  // The is_new callback decides the red NEW prefix; the record that is not present and the one
  // that is not listed get no entry and are left out of the count of 2.
  std::string page = Generate({fresh, old, deleted, unlisted}, Settings(),
                              [](const MessageRecord& record) { return record.title == "Fresh"; });
  std::string entries = Entries(page);
  EXPECT_THAT(entries, HasSubstr("[0|<b><font color=\"FF0000\">NEW</font></b> - Fresh|"));
  EXPECT_THAT(entries, HasSubstr("[1|Old|"));
  EXPECT_THAT(entries, Not(HasSubstr("Deleted")));
  EXPECT_THAT(entries, Not(HasSubstr("Unlisted")));
  EXPECT_THAT(page, HasSubstr("|file:///opt/orn/images/|2\n"));  // image folder and entry count
}

TEST(PageGeneratorTest, TemplateTextsAndEmptyPage) {
  // With no records the selector is hidden and the this-machine text visible, the count is 0 and
  // the entries are empty.
  std::string page = Generate({});
  EXPECT_EQ(page.substr(0, page.find('\n')),
            "T:Delete|Help|Preferences|OK|hidden|visible|Messages for This PC|No messages|"
            "file:///opt/orn/images/|0");
  EXPECT_EQ(Entries(page), "");
  // The block stays in the page, in its comment.
  EXPECT_THAT(page, HasSubstr("<!--\n[__ID__|__TITLE__|"));

  texts::InterfaceTexts texts = Texts();
  // Once "ThisMachineOnly" is set, it is used as the this-machine text in place of the composed
  // one.
  texts.Set("ThisMachineOnly", "This machine only");
  page = GeneratePage(kTemplate, texts, Settings(), {}, {});
  EXPECT_THAT(page, HasSubstr("|This machine only|"));
}

// The image folder goes into the page as a file address, so that a "#", "%"
// or "?" in the programs' folder name does not cut the images' addresses.
TEST(PageGeneratorTest, ImagesAreFoundWhateverTheProgramsFolderIsCalled) {
  struct Case {
    const char* folder;
    const char* address;
  };
  // Each byte that could break a URL is percent-encoded ("#" gives %23, "%" gives %25, a space
  // gives %20, "?" gives %3F), as are quotes, angle brackets and each byte of a non-ASCII
  // character.
  const Case cases[] = {
      {"/opt/orn/images/", "file:///opt/orn/images/"},
      {"/opt/a#b/images/", "file:///opt/a%23b/images/"},
      {"/opt/100%/images/", "file:///opt/100%25/images/"},
      {"/opt/Program Files/x?y/images/", "file:///opt/Program%20Files/x%3Fy/images/"},
      {"/opt/\"><b>/images/", "file:///opt/%22%3E%3Cb%3E/images/"},
      {"/opt/j\xC3\xBCrgen/images/", "file:///opt/j%C3%BCrgen/images/"},
  };
  MessageRecord record = Listed(0, "t");
  record.url = "http://example.test/";
  record.launch[0] = {"Run", "run.exe", ""};
  for (const Case& test : cases) {
    PageSettings settings = Settings();
    settings.image_folder = test.folder;
    std::string page = Generate({record}, settings);
    const std::string address = test.address;
    // The same address must appear in the page-wide image placeholder and in both image sources.
    EXPECT_THAT(page, HasSubstr("|" + address + "|1\n")) << test.folder;
    EXPECT_THAT(page, HasSubstr("src=\"" + address + "internet.gif\"")) << test.folder;
    EXPECT_THAT(page, HasSubstr("src=\"" + address + "UpArrow.gif\"")) << test.folder;
  }
}

TEST(PageGeneratorTest, PageDeclaresTheLanguageAndTitleOfTheTexts) {
  const char* text = "<html lang=\"__LANGUAGE__\"><title>__PAGETITLE__</title>__MESSAGES__";
  texts::InterfaceTexts german = Texts();
  german.set_language("de");
  german.Set("Title", "Nachrichten & \"Hinweise\"");
  // The title is escaped like any other text; the language is written as the texts give it.
  EXPECT_EQ(GeneratePage(text, german, Settings(), {}, {}),
            "<html lang=\"de\"><title>Nachrichten &amp; &quot;Hinweise&quot;</title>");
  // Texts that do not name their language leave it unknown rather than wrong.
  EXPECT_EQ(GeneratePage(text, Texts(), Settings(), {}, {}), "<html lang=\"\"><title></title>");
}

TEST(PageGeneratorTest, MachineSelector) {
  struct Case {
    std::vector<std::string> machines;
    std::string selection;
    std::string selector;
  };
  // An empty machine list gives a bare select with only an unlabelled "this" option, whatever the
  // selection. The selection is matched without regard to case, so "THIS" selects both the "this"
  // option and a machine literally named "this". Machine names are escaped in both the value and
  // the label, and "all" is always the last option.
  const Case cases[] = {
      {{}, "all",
       "<select name=\"msel\" size=\"1\" onchange=\"selectMachines()\">\r\n"
       "<option value=\"this\">\r\n</select>"},
      {{"1234", "this"}, "THIS",
       "Messages for \r\n<select size=\"1\" name=\"msel\" onChange=\"selectMachines()\">\r\n"
       "<option value=\"this\" SELECTED>This PC</option>\r\n"
       "<option value=\"1234\">1234</option>\r\n"
       "<option value=\"this\" SELECTED>this</option>\r\n"
       "<option value=\"all\">All</option>\r\n</select>"},
      {{"12\"34", "5678"}, "5678",
       "Messages for \r\n<select size=\"1\" name=\"msel\" onChange=\"selectMachines()\">\r\n"
       "<option value=\"this\">This PC</option>\r\n"
       "<option value=\"12&quot;34\">12&quot;34</option>\r\n"
       "<option value=\"5678\" SELECTED>5678</option>\r\n"
       "<option value=\"all\">All</option>\r\n</select>"},
      {{"1234"}, "all",
       "Messages for \r\n<select size=\"1\" name=\"msel\" onChange=\"selectMachines()\">\r\n"
       "<option value=\"this\">This PC</option>\r\n"
       "<option value=\"1234\">1234</option>\r\n"
       "<option value=\"all\" SELECTED>All</option>\r\n</select>"},
  };
  for (const Case& test : cases) {
    PageSettings settings = Settings(test.machines, test.selection);
    EXPECT_EQ(BuildMachineSelector(Texts(), settings), test.selector);
    std::string page = Generate({}, settings);
    EXPECT_THAT(page, HasSubstr("S:" + test.selector + "\n"));
    // The selector and the this-machine text have opposite visibility: the selector is shown only
    // when there are machines.
    EXPECT_THAT(page, HasSubstr(test.machines.empty() ? "|hidden|visible|" : "|visible|hidden|"));
    EXPECT_EQ(page.find("__THISMACHINETEXT__") != std::string::npos, !test.machines.empty());
  }
}

TEST(PageGeneratorTest, MissingMarkersGiveNoEntriesAndNoFault) {
  // The templates cover a missing start marker, a missing end marker, markers in reverse order and
  // an empty block; each must still have __MESSAGES__ replaced without failing.
  const char* templates[] = {"__MESSAGES__", "<!-- generic message -->__MESSAGES__",
                             "<!-- end generic message --><!-- generic message -->__MESSAGES__",
                             "<!-- generic message --><!-- end generic message -->__MESSAGES__"};
  for (const char* text : templates) {
    std::string page = GeneratePage(text, Texts(), Settings(), {Listed(0, "t")}, {});
    EXPECT_THAT(page, Not(HasSubstr("__MESSAGES__"))) << text;
  }
}

TEST(PageGeneratorTest, EntriesStandWhereverTheTemplateAsksForThem) {
  const char* text =
      "<!-- generic message --><!--\n<__ID__>\n -->\n<!-- end generic message -->"
      "A__MESSAGES__B__MESSAGES__C__MACHINES__";
  // Each entry is the block's text between "<!--" and " -->", here "\n<7>\n", every __MESSAGES__
  // gets the full list, and __MACHINES__ becomes the entry count, 2.
  std::string page = GeneratePage(text, Texts(), Settings(), {Listed(7, "x"), Listed(8, "y")}, {});
  EXPECT_EQ(page.substr(page.find('A')), "A\n<7>\n\n<8>\nB\n<7>\n\n<8>\nC2");
}

TEST(ReplaceAllTest, OnePassWithoutRescanningInsertedText) {
  // Matches are taken from left to right without overlap, so "aaa" gives "ba", and an empty token
  // leaves the text unchanged.
  EXPECT_EQ(ReplaceAll("a_X_b_X_", "_X_", "_X__X_"), "a_X__X_b_X__X_");
  EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba");
  EXPECT_EQ(ReplaceAll("abc", "", "z"), "abc");
}

}  // namespace
}  // namespace orn::viewer
