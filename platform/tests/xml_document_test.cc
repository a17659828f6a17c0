/*
 * Tests XmlDocument loading and parsing, encoding conversion, refusal of hostile documents, error
 * positions, path selection, editing and saving, and parsing from several threads. Text is
 * answered and given in UTF-8, and Save writes it back in the document's declared encoding. Each
 * fixture test works in a private folder made by mkdtemp and removed with its contents in
 * TearDown.
 */
#include "platform/xml_document.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace orn::platform {
namespace {

class XmlDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, hence the writable buffer from
    // pattern.data().
    std::string pattern = (std::filesystem::temp_directory_path() / "orn-xml-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string WriteFile(const std::string& name, const std::string& bytes) {
    std::string path = folder_ + "/" + name;
    // Binary mode writes the bytes exactly, including non-ASCII bytes.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  }

  std::string folder_;
};

TEST_F(XmlDocumentTest, Latin1DocumentAnswersUtf8AndSavesBackInLatin1) {
  // "Grüße" in ISO-8859-1: ü = 0xFC, ß = 0xDF.
  std::string path = WriteFile("latin1.xml",
                               "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                               "<message><title>Gr\xFC\xDF" "e</title></message>");
  // The file is declared ISO-8859-1, yet Text below answers the title in UTF-8.
  XmlDocument doc = XmlDocument::Load(path);
  ASSERT_TRUE(doc.IsLoaded());
  EXPECT_EQ(doc.SelectFirst("message/title").Text(), "Gr\xC3\xBC\xC3\x9F" "e");

  // The appended text is given in UTF-8. Save converts it to the declared encoding, so the file
  // holds one byte where the UTF-8 text had two.
  doc.Root().AppendElement("date_received", "7/4/2004 \xC3\xA9");
  ASSERT_TRUE(doc.Save(path).ok());
  std::string saved = ReadFile(path);
  EXPECT_NE(saved.find("encoding=\"ISO-8859-1\""), std::string::npos);
  EXPECT_NE(saved.find("Gr\xFC\xDF" "e"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<date_received>7/4/2004 \xE9</date_received>"), std::string::npos) << saved;
  // Reloading the saved file converts back to the same UTF-8 text.
  EXPECT_EQ(XmlDocument::Load(path).SelectFirst("message/date_received").Text(),
            "7/4/2004 \xC3\xA9");
}

TEST_F(XmlDocumentTest, HostileDocumentsFailToLoadWithoutReadingOrExpanding) {
  std::string secret = WriteFile("secret.txt", "TOP-SECRET");
  struct Case {
    const char* name;
    std::string xml;
  };
  // The billion-laughs case nests ten references per level over a 10-character entity: b is 100
  // characters, c is 1,000, and so on, until &i; would expand to 10^9 characters.
  const std::vector<Case> cases = {
      {"external entity",
       "<?xml version=\"1.0\"?><!DOCTYPE message [<!ENTITY x SYSTEM \"file://" + secret +
           "\">]><message><title>&x;</title></message>"},
      {"external parameter entity",
       "<?xml version=\"1.0\"?><!DOCTYPE message [<!ENTITY % p SYSTEM \"file://" + secret +
           "\"> %p;]><message><title>t</title></message>"},
      {"billion laughs",
       "<?xml version=\"1.0\"?><!DOCTYPE message ["
       "<!ENTITY a \"aaaaaaaaaa\">"
       "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
       "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
       "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
       "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
       "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
       "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">"
       "<!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">"
       "<!ENTITY i \"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\">"
       "]><message><title>&i;</title></message>"},
      {"external DTD", "<?xml version=\"1.0\"?><!DOCTYPE message SYSTEM \"http://127.0.0.1:9/x.dtd\">"
                       "<message><title>&undeclared;</title></message>"},
      {"empty", ""},
      {"not well-formed", "<message><title>t</message>"},
      {"no root", "<?xml version=\"1.0\"?>"},
      {"truncated", "<?xml version=\"1.0\"?><message><title>half"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    XmlParseError error;
    // Every case rewrites the same file name, and the error out-parameter must be filled for each
    // failure.
    XmlDocument doc = XmlDocument::Load(WriteFile("hostile.xml", test.xml), &error);
    EXPECT_FALSE(doc.IsLoaded());
    EXPECT_FALSE(error.reason.empty());
    // A document that failed to load still answers selections, with empty text.
    EXPECT_EQ(doc.SelectFirst("message/title").Text(), "");
    // The serialized failed document must not contain the secret file's content.
    EXPECT_EQ(doc.ToString().find("TOP-SECRET"), std::string::npos);
  }
}

TEST_F(XmlDocumentTest, ParseErrorTellsLineColumnAndReason) {
  XmlParseError error;
  XmlDocument doc = XmlDocument::Parse("<message>\n  <title>t</titel>\n</message>", &error);
  EXPECT_FALSE(doc.IsLoaded());
  EXPECT_EQ(error.line, 2);
  EXPECT_GT(error.column, 10);
  EXPECT_NE(error.reason.find("title"), std::string::npos) << error.reason;

  // A load of a missing file names that file in the reason.
  XmlDocument::Load(folder_ + "/missing.xml", &error);
  EXPECT_NE(error.reason.find("missing.xml"), std::string::npos) << error.reason;
}

TEST_F(XmlDocumentTest, PathsAttributesAndDescendants) {
  XmlDocument doc = XmlDocument::Parse(
      "<profile><os name=\"XP\" v=\"1\"><mt>1234</mt><mt>5678</mt></os>"
      "<os><mt>9999</mt><x><mt>deep</mt></x></os><!-- c --></profile>");
  ASSERT_TRUE(doc.IsLoaded());
  EXPECT_EQ(doc.SelectFirst("profile/os/mt").Text(), "1234");
  // A path's first step is matched against the root element itself.
  EXPECT_FALSE(doc.SelectFirst("message/os").IsValid());  // root step must match
  EXPECT_FALSE(doc.SelectFirst("profile/nothing").IsValid());

  std::vector<XmlNode> types = doc.SelectAll("profile/os/mt");
  // SelectAll gathers matches under every matching parent: two mt under the first os and one under
  // the second. The mt nested inside x is not a direct child, so it is not counted.
  ASSERT_EQ(types.size(), 3u);
  EXPECT_EQ(types[2].Text(), "9999");

  std::vector<XmlNode> systems = doc.SelectAll("profile/os");
  ASSERT_EQ(systems.size(), 2u);
  EXPECT_EQ(systems[0].Attribute("name"), "XP");
  // A missing attribute answers an empty string.
  EXPECT_EQ(systems[1].Attribute("name"), "");
  std::string first;
  EXPECT_TRUE(systems[0].FirstAttributeValue(&first));
  EXPECT_EQ(first, "XP");
  // FirstAttributeValue reports false for an element without attributes.
  EXPECT_FALSE(systems[1].FirstAttributeValue(&first));
  EXPECT_EQ(systems[1].SelectFirst("x/mt").Text(), "deep");
  // Descendants searches at any depth, so it also counts the nested mt: 4.
  EXPECT_EQ(doc.Root().Descendants("mt").size(), 4u);
  EXPECT_EQ(systems[0].ChildElements().size(), 2u);
  // ChildNodes includes comments, while ChildElements only counts elements.
  EXPECT_EQ(doc.Root().ChildNodes().size(), 3u);  // two elements and a comment

  XmlDocument mixed = XmlDocument::Parse("<a>x<b>y<c>z</c><d/></b><!--no--><![CDATA[<w>]]>&amp;</a>");
  // Text joins the text of all descendants in order, with CDATA taken literally, entities decoded
  // and comments left out: "x", "y", "z", "<w>", "&".
  EXPECT_EQ(mixed.Root().Text(), "xyz<w>&");
  EXPECT_EQ(mixed.SelectFirst("a/b/d").Text(), "");
}

TEST_F(XmlDocumentTest, SetTextAndAppendElementSurviveSaveAsLiteralText) {
  std::string path = WriteFile("m.xml", "<message><title>old</title><body/></message>");
  XmlDocument doc = XmlDocument::Load(path);
  ASSERT_TRUE(doc.IsLoaded());
  // SetText takes literal text, so markup characters and "&amp;" are escaped on save and read back
  // unchanged.
  doc.SelectFirst("message/title").SetText("a & b <c> &amp;");
  doc.SelectFirst("message/body").SetText("");
  doc.Root().AppendElement("bubbleshown", "yes");
  // Appending the same name twice makes two sibling elements.
  doc.Root().AppendElement("bubbleshown", "yes");
  ASSERT_TRUE(doc.Save(path).ok());

  XmlDocument again = XmlDocument::Load(path);
  ASSERT_TRUE(again.IsLoaded());
  EXPECT_EQ(again.SelectFirst("message/title").Text(), "a & b <c> &amp;");
  EXPECT_EQ(again.SelectAll("message/bubbleshown").size(), 2u);
  EXPECT_EQ(again.Root().ChildElements().back().Name(), "bubbleshown");
  // No temporary file is left beside the document.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 1);
}

// A write-back whose text the declared encoding cannot hold writes character
// references; text that no XML document may hold is refused. Either way the
// file stays whole and the library prints nothing.
TEST_F(XmlDocumentTest, WriteBackOfTextTheEncodingCannotHoldKeepsTheFileWhole) {
  struct Case {
    const char* encoding;
    std::string text;
    bool accepted;
    const char* saved;  // expected in the file when accepted
  };
  // 5000 copies of one byte, a long run that is not valid UTF-8.
  const std::string many_latin1_bytes(5000, '\xE9');
  const Case cases[] = {
      {"ISO-8859-1", "\xE4\xB8\xAD", true, "<title>&#20013;</title>"},  // U+4E2D
      {"US-ASCII", "caf\xC3\xA9", true, "<title>caf&#233;</title>"},
      {"UTF-8", "\xF0\x9F\x98\x80", true, "<title>\xF0\x9F\x98\x80</title>"},
      // UTF-7 cannot carry the markup ("<" becomes "+ADw-"): written as UTF-8.
      {"UTF-7", "Gr\xC3\xBC\xC3\x9F" "e", true, "encoding=\"UTF-8\"?>\n<message><title>Gr\xC3\xBC\xC3\x9F" "e</title>"},
      {"ISO-8859-1", many_latin1_bytes, false, nullptr},  // 8-bit text, not UTF-8
      {"UTF-8", "a\xFF", false, nullptr},
      {"UTF-8", "\xC0\xAF", false, nullptr},          // overlong "/"
      {"UTF-8", "\xED\xA0\x80", false, nullptr},     // a surrogate
      {"UTF-8", "\xF8\x88\x80\x80", false, nullptr}, // no such lead byte
      {"UTF-8", std::string("a\0b", 3), false, nullptr},
      {"ISO-8859-1", "bell\x07", false, nullptr},
  };
  for (const Case& test : cases) {
    // Each case starts from a fresh file that declares its encoding and has the title "old".
    const std::string original = std::string("<?xml version=\"1.0\" encoding=\"") + test.encoding +
                                 "\"?>\n<message><title>old</title></message>\n";
    const std::string path = WriteFile("m.xml", original);
    XmlDocument doc = XmlDocument::Load(path);
    ASSERT_TRUE(doc.IsLoaded()) << test.encoding;

    ::testing::internal::CaptureStderr();
    // Stderr is captured around the edits and the save, so any diagnostic the library prints makes
    // the check fail.
    const bool set = doc.SelectFirst("message/title").SetText(test.text);
    const bool appended = doc.Root().AppendElement("note", test.text).IsValid();
    const bool saved = doc.Save(path).ok();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << test.encoding << " " << test.text.size();

    EXPECT_EQ(set, test.accepted) << test.encoding;
    EXPECT_EQ(appended, test.accepted) << test.encoding;
    // Save still succeeds when the edits were refused, because the document keeps its previous
    // content.
    EXPECT_TRUE(saved);
    XmlDocument again = XmlDocument::Load(path);
    ASSERT_TRUE(again.IsLoaded()) << ReadFile(path);
    if (test.accepted) {
      EXPECT_NE(ReadFile(path).find(test.saved), std::string::npos) << ReadFile(path);
      EXPECT_EQ(again.SelectFirst("message/title").Text(), test.text);
      EXPECT_EQ(again.SelectFirst("message/note").Text(), test.text);
    } else {
      // A refused edit leaves the title as it was and adds no note element.
      EXPECT_EQ(again.SelectFirst("message/title").Text(), "old");
      EXPECT_FALSE(again.SelectFirst("message/note").IsValid());
    }
  }
  XmlDocument doc = XmlDocument::Parse("<message/>");
  EXPECT_FALSE(doc.Root().AppendElement("two words", "x").IsValid());
  // The explicit length keeps the embedded zero byte in the name, which is refused like the name
  // with a space.
  EXPECT_FALSE(doc.Root().AppendElement(std::string_view("a\0b", 3), "x").IsValid());
  // The refused appends left the document unchanged.
  EXPECT_NE(doc.ToString().find("<message/>"), std::string::npos);
}

TEST_F(XmlDocumentTest, SaveIntoMissingFolderFailsAndLeavesNothing) {
  XmlDocument doc = XmlDocument::Parse("<message/>");
  EXPECT_FALSE(doc.Save(folder_ + "/no/such/folder/m.xml").ok());
  // A default-constructed document has nothing to save, so Save fails.
  EXPECT_FALSE(XmlDocument().Save(folder_ + "/m.xml").ok());
  // Neither failed save leaves a file behind.
  EXPECT_FALSE(std::filesystem::exists(folder_ + "/m.xml"));
}

TEST_F(XmlDocumentTest, ParsesOnSeveralThreadsWithTheirOwnErrors) {
  std::vector<std::thread> threads;
  std::vector<int> good(4, 0);
  std::vector<int> bad_lines(4, 0);
  for (int t = 0; t < 4; ++t) {
    // Each thread parses 200 good and 200 broken documents. The broken ones are preceded by t+1
    // newlines, so each thread's error line is t+2, and an error read from another thread's parse
    // would show as a wrong line.
    threads.emplace_back([t, &good, &bad_lines] {
      for (int i = 0; i < 200; ++i) {
        XmlParseError error;
        if (XmlDocument::Parse("<m><t>" + std::to_string(i) + "</t></m>").SelectFirst("m/t").Text() ==
            std::to_string(i)) {
          ++good[t];
        }
        std::string bad(static_cast<size_t>(t + 1), '\n');
        XmlDocument::Parse(bad + "<m><t></m>", &error);
        bad_lines[t] = error.line;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t) {
    EXPECT_EQ(good[t], 200);
    EXPECT_EQ(bad_lines[t], t + 2);
  }
}

TEST(EscapeXmlTest, EscapesMarkupCharacters) {
  // The apostrophe passes through unchanged, while <, >, & and the double quote are escaped.
  EXPECT_EQ(EscapeXml("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c'");
}

}  // namespace
}  // namespace orn::platform
