/*
 * Checks how resource texts are read and used. Each line is split into an id and its text, and the
 * pairs go into a table where a later line with the same id wins. Texts are expanded with
 * '|'-separated arguments and locale placeholders. The resource file is chosen by the locale's
 * language and country, with the English file as the fallback. The tests also check line-length
 * splitting and unreadable files.
 */
#include "solution/core/resource_texts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/testing/sandbox.h"

namespace orn::solution {
namespace {

namespace fs = std::filesystem;

TEST(ResourceTextsTest, LinesGiveIdAndTextAfterOneSeparator) {
  ResourceTextTable table;
  // The separators exercised are a blank, '=' and a tab after leading blanks. A blank line, a line
  // holding only the id 1234, and the line abc add nothing to the table.
  LoadResourceTexts(
      "9101 Your disk is %1% full\n"
      "8000=OK\r\n"
      "  0008\tindented after blanks\n"
      "\n"
      "1234\n"      // four characters: no text, skipped
      "abc\n"
      "8000 later wins\n"
      "9999 last line without a line end",
      &table);
  struct Case {
    const char* id;
    const char* raw;  // nullptr: not in the table
  };
  // Stored texts keep their line feed; only the unterminated last line has none.
  const Case cases[] = {
      {"9101", "Your disk is %1% full\n"}, {"8000", "later wins\n"}, {"0008", "indented after blanks\n"},
      {"9999", "last line without a line end"}, {"1234", nullptr}, {"abc\n", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string* text = table.Find(c.id);
    if (c.raw == nullptr) {
      EXPECT_EQ(text, nullptr);
    } else {
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(*text, c.raw);
    }
  }
  // Four ids remain, because 8000 appears twice and the later text replaced the earlier one.
  EXPECT_EQ(table.size(), 4u);

  ResourceTexts texts;
  LoadResourceTexts("8000=OK\r\n", &texts.table());
  // Expand strips the line end, so the stored 8000 text comes back as OK.
  EXPECT_EQ(texts.Expand("8000"), "OK");
}

TEST(ResourceTextsTest, ALineLongerThan4095CharactersIsReadAsSeveralLines) {
  ResourceTextTable table;
  // The id and its blank (5 characters) plus 4090 letters make 4095. The read stops there without
  // a line feed, so the text for 1111 has none and 2222 starts a fresh line.
  std::string first = "1111 " + std::string(4090, 'a');  // exactly 4,095 characters
  LoadResourceTexts(first + "2222 continued\n", &table);
  ASSERT_NE(table.Find("1111"), nullptr);
  EXPECT_EQ(*table.Find("1111"), std::string(4090, 'a'));
  ASSERT_NE(table.Find("2222"), nullptr);
  EXPECT_EQ(*table.Find("2222"), "continued\n");
}

TEST(ResourceTextsTest, ExpansionReplacesPlaceholdersArgumentsAndBlanks) {
  struct Case {
    const char* text;
    const char* arguments;
    const char* mtm;
    const char* expected;
  };
  // Every case expands with locale de_DE. Arguments split on '|' fill %1, %2 and so on, a
  // backslash-n becomes a carriage return, and the result is trimmed. %mtm, %mt and %mod give the
  // machine text whole, its first four characters and the rest.
  const Case cases[] = {
      {"Your disk is %1% full\n", "87", "", "Your disk is 87% full"},
      {"one\\ntwo", "", "", "one\rtwo"},
      {"%2 and %1", "x|y", "", "y and x"},
      {"%1 %2", "|x", "", "%1 %2"},                // an argument text opening with "|" substitutes nothing
      {"<%1>", "", "", "<%1>"},
      {"[%1][%2][%3]", "a||c", "", "[a][][c]"},
      {"  padded %1  ", "  7  ", "", "padded 7"},
      {"%mtm %mt %mod", "", "2373ABC", "2373ABC 2373 ABC"},
      {"%mtmx|%mod|", "", "", "x||"},              // an empty machine text expands to nothing
      {"%lang %ll %CC", "", "", "de_DE de DE"},
      {"a  b   c    d", "", "", "a b  c  d"},     // one pass: three blanks become two
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ExpandResourceText(c.text, c.arguments, "de_DE", c.mtm), c.expected);
  }
  ResourceTexts texts;
  // An id that is not in the table expands to an empty string.
  EXPECT_EQ(texts.Expand("7777", "x"), "");
}

class ResourceFileChoiceTest : public ::testing::Test {
 protected:
  std::string Folder() const { return sandbox_.Path("solution/"); }
  void Place(const char* name) {
    fs::create_directories(Folder());
    std::ofstream(Folder() + name) << "8000 OK\n";
  }
  orn::testing::Sandbox sandbox_;
};

TEST_F(ResourceFileChoiceTest, PicksLanguageAndCountryThenLanguageThenEnglish) {
  struct Case {
    std::vector<const char*> files;
    platform::LocaleCodes locale;
    const char* chosen;
    const char* locale_text;
    const char* country;
  };
  // The order of preference is the language_country file, then the language file, then the English
  // file. Falling back to English also sets the locale text to en_us and the country to lower-case
  // us, even when the locale named a country.
  const Case cases[] = {
      {{"SOLN0921.en", "SOLN0921.de"}, {"de", "DE"}, "SOLN0921.de", "de_DE", "DE"},
      {{"SOLN0921.en", "SOLN0921.de_AT", "SOLN0921.de"}, {"de", "AT"}, "SOLN0921.de_AT", "de_AT", "AT"},
      {{"SOLN0921.en"}, {"de", "DE"}, "SOLN0921.en", "en_us", "us"},
      {{"SOLN0921.en"}, {"", ""}, "SOLN0921.en", "en_us", "us"},
      {{}, {"fr", "FR"}, "SOLN0921.en", "en_us", "us"},  // the English name is taken unchecked
      // A locale without a territory (LANG=de): the language's usual country.
      {{"SOLN0921.en", "SOLN0921.de"}, {"de", ""}, "SOLN0921.de", "de_DE", "DE"},
      {{"SOLN0921.en", "SOLN0921.de_DE"}, {"de", ""}, "SOLN0921.de_DE", "de_DE", "DE"},
      {{"SOLN0921.en"}, {"en", ""}, "SOLN0921.en", "en_US", "US"},
      {{"SOLN0921.en", "SOLN0921.xx"}, {"xx", ""}, "SOLN0921.xx", "xx_us", "us"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    fs::remove_all(Folder());
    fs::create_directories(Folder());
    for (const char* file : c.files) Place(file);
    ResourceFileChoice choice = ChooseResourceFile(Folder(), "SOLN0921", c.locale);
    EXPECT_EQ(choice.path, Folder() + c.chosen);
    EXPECT_EQ(choice.locale_text, c.locale_text);
    EXPECT_EQ(choice.country, c.country);
  }
  // ProgramBaseName drops the folder for either kind of separator, and drops the extension too.
  EXPECT_EQ(ProgramBaseName("/opt/orn/SOLN0921"), "SOLN0921");
  EXPECT_EQ(ProgramBaseName("C:\\x.y\\SOLN0921.exe"), "SOLN0921");
}

TEST_F(ResourceFileChoiceTest, AFileThatCannotBeReadLoadsNothing) {
  ResourceTextTable table;
  // Before any file is placed, loading reports false.
  EXPECT_FALSE(LoadResourceFile(Folder() + "SOLN0921.en", &table));
  Place("SOLN0921.en");
  fs::permissions(Folder() + "SOLN0921.en", fs::perms::owner_read | fs::perms::group_read);
  EXPECT_TRUE(LoadResourceFile(Folder() + "SOLN0921.en", &table));  // read-only is enough
  EXPECT_NE(table.Find("8000"), nullptr);
}

}  // namespace
}  // namespace orn::solution
