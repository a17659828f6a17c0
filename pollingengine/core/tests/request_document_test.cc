/*
 * Tests the pieces that make a message request: the data element built by BuildRequestDocument,
 * the language code chosen by RequestLanguage, the profile copied by ProfilePart,
 * WriteRequestCopy, and the SOAP and servlet wrappers around the request. BuildRequestDocument
 * takes properties, a language, gathered system info and the profile part, and each case checks
 * the exact string. Language tests clear the locale environment variables and set a registry
 * value. The SOAP tests compare against a fixture file and parse the envelope back to recover the
 * request.
 */
#include "pollingengine/core/request_document.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/files.h"
#include "platform/registry.h"
#include "platform/testing/recording_log.h"
#include "platform/testing/registry_values.h"
#include "platform/testing/sandbox.h"
#include "platform/xml_document.h"
#include "pollingengine/core/engine_settings.h"
#include "pollingengine/core/soap_envelope.h"

namespace orn::engine {
namespace {

// Fills a SystemInfo as if gathering succeeded. machine_type comes from MachineTypeOf, which the
// cases show keeps the first four characters of the type-model ("2373KU9" gives "2373") and a
// shorter value whole.
SystemInfo Gathered(std::string os_name, std::string mtm) {
  SystemInfo info;
  info.available = true;
  info.os_name = std::move(os_name);
  info.machine_type_model = mtm;
  info.machine_type = MachineTypeOf(mtm);
  return info;
}

struct DocumentCase {
  const char* name;
  RequestProperties properties;
  SystemInfo info;
  const char* profile_part;
  const char* expected;
};

// Element order is fixed: customer, priority, source, category, language, interr. A priority of 0
// writes an empty element, an unavailable SystemInfo gives no os element, and bypass_gatherer
// drops the os element but keeps the profile. The profile part follows the os element as raw
// markup.
TEST(BuildRequestDocument, WritesTheElementsInOrder) {
  RequestProperties plain;
  plain.source = "Tendro";
  RequestProperties full;
  full.customer = "C1";
  full.priority = 3;
  full.source = "Tendro";
  full.category = "news";
  RequestProperties bypass = plain;
  bypass.bypass_gatherer = 1;
  const char* profile = "<os name=\"Other\"><mt>1234</mt></os>";
  const DocumentCase cases[] = {
      {"priority 0 gives an empty element, no gatherer no os", plain, SystemInfo{}, "",
       "<data><customer></customer><priority></priority><source>Tendro</source><category></category>"
       "<language>EN</language><interr></interr></data>"},
      {"every property, os element, then the profile", full, Gathered("Debian", "2373KU9"), profile,
       "<data><customer>C1</customer><priority>3</priority><source>Tendro</source><category>news"
       "</category><language>EN</language><interr><os name=\"Debian\"><mt>2373</mt></os>"
       "<os name=\"Other\"><mt>1234</mt></os></interr></data>"},
      {"bypass leaves out the os element but keeps the profile", bypass, Gathered("Debian", "2373KU9"),
       profile,
       "<data><customer></customer><priority></priority><source>Tendro</source><category></category>"
       "<language>EN</language><interr><os name=\"Other\"><mt>1234</mt></os></interr></data>"},
      {"short type-model is the whole machine type", plain, Gathered("Debian", "23"), "",
       "<data><customer></customer><priority></priority><source>Tendro</source><category></category>"
       "<language>EN</language><interr><os name=\"Debian\"><mt>23</mt></os></interr></data>"},
  };
  for (const DocumentCase& c : cases) {
    EXPECT_EQ(BuildRequestDocument(c.properties, "EN", c.info, c.profile_part), c.expected) << c.name;
  }
}

// Each test starts with the four locale variables unset and gets their earlier values back
// afterwards, so a result depends only on what the test itself sets.
class LanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"LANG", "LC_ALL", "LC_MESSAGES", "LANGUAGE"}) {
      // Saved before unsetting, since getenv's value is no longer available once the variable is
      // gone.
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
      unsetenv(name);
    }
  }
  void TearDown() override {
    // Unsetting first clears variables a test set that were absent before, which restoring the
    // saved ones alone would leave behind.
    for (const char* name : {"LANG", "LC_ALL", "LC_MESSAGES", "LANGUAGE"}) unsetenv(name);
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  }
  // Writes LangCode under kMessagingKey in the machine hive, the value RequestLanguage(3) reads.
  void SetLangCode(const std::string& code) {
    orn::testing::SetRegistryString(platform::Hive::LocalMachine, kMessagingKey, "LangCode", code);
  }

  orn::testing::Sandbox sandbox_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

// With 3 the configured LangCode decides: none gives an empty string, and a code is upper-cased
// and cut to seven characters ("abcdefghij" gives "ABCDEFG").
TEST_F(LanguageTest, ConfiguredCodeIsUpperCasedAndCutToSevenCharacters) {
  EXPECT_EQ(RequestLanguage(3), "");  // missing LangCode: empty element
  SetLangCode("de");
  EXPECT_EQ(RequestLanguage(3), "DE");
  SetLangCode("abcdefghij");
  EXPECT_EQ(RequestLanguage(3), "ABCDEFG");
}

// With 1 and 7 the language comes from the user locale: LANG fr_FR.UTF-8 gives "FR", and the C
// locale falls back to "EN".
TEST_F(LanguageTest, UserLocaleOrEnglishWhenTheQueryFails) {
  setenv("LANG", "fr_FR.UTF-8", 1);
  EXPECT_EQ(RequestLanguage(1), "FR");
  EXPECT_EQ(RequestLanguage(7), "FR");
  setenv("LANG", "C", 1);
  EXPECT_EQ(RequestLanguage(1), "EN");
}

class ProfilePartTest : public ::testing::Test {
 protected:
  orn::testing::Sandbox sandbox_;
  orn::testing::RecordingLog<transfer::TransferLog> log_;
};

// Each child of the profile root is copied as serialised XML in order, with its escaping kept
// (R&amp;D stays escaped), and nothing is logged on success.
TEST_F(ProfilePartTest, CopiesEveryChildOfTheRootAsXml) {
  std::string path = sandbox_.Path("profile.xml");
  platform::WriteFileAtomically(
      path, "<profile><os name=\"R&amp;D\"><mt>1234</mt></os><os name=\"B\"><mt>5678</mt></os></profile>");
  EXPECT_EQ(ProfilePart(path, log_),
            "<os name=\"R&amp;D\"><mt>1234</mt></os><os name=\"B\"><mt>5678</mt></os>");
  EXPECT_TRUE(log_.lines().empty());
}

// A missing file and a malformed one both give an empty part and a log line naming the path.
TEST_F(ProfilePartTest, MissingOrBrokenProfileLogsAndGivesNothing) {
  std::string missing = sandbox_.Path("none.xml");
  EXPECT_EQ(ProfilePart(missing, log_), "");
  EXPECT_TRUE(log_.Contains("Failed to load MTM/OS profile: " + missing));
  std::string broken = sandbox_.Path("broken.xml");
  platform::WriteFileAtomically(broken, "<profile><os>");
  EXPECT_EQ(ProfilePart(broken, log_), "");
  EXPECT_TRUE(log_.Contains("Failed to load MTM/OS profile: " + broken));
}

// A good path gets the exact bytes and kEngineSuccess. A path in a folder that does not exist
// returns kEngineRequestCopyFileError and logs a fixed line followed by an errno line, which must
// not be zero.
TEST_F(ProfilePartTest, RequestCopyIsWrittenOrTheFileErrorReported) {
  std::string copy = sandbox_.Path("velrequest.xml");
  EXPECT_EQ(WriteRequestCopy(copy, "<data></data>", log_), kEngineSuccess);
  std::string bytes;
  platform::ReadWholeFile(copy, &bytes);
  EXPECT_EQ(bytes, "<data></data>");
  EXPECT_EQ(WriteRequestCopy(sandbox_.Path("no/such/folder/velrequest.xml"), "x", log_),
            kEngineRequestCopyFileError);
  ASSERT_GE(log_.lines().size(), 2u);
  EXPECT_EQ(log_.lines()[0], "Exception in writing request xml file.");
  // rfind with position 0 only matches at the start, so this is a prefix check.
  EXPECT_EQ(log_.lines()[1].rfind("Errno: ", 0), 0u);
  EXPECT_NE(log_.lines()[1], "Errno: 0");
}

// The envelope test asserts the result is not empty, so a missing fixture fails there instead of
// being compared against nothing.
std::string ReadFixture(const std::string& name) {
  std::string bytes;
  platform::ReadWholeFile(std::string(ORN_ENGINE_FIXTURES) + "/" + name, &bytes);
  return bytes;
}

// A fixed request whose profile holds an escaped ampersand, so the envelope tests also cover
// escaping applied on top of escaping.
std::string SampleRequest() {
  RequestProperties properties;
  properties.source = "Tendro";
  return BuildRequestDocument(properties, "EN", Gathered("Debian", "2373KU9"),
                              "<os name=\"R&amp;D\"><mt>1234</mt></os>");
}

// The envelope must equal the fixture byte for byte, so any change in layout, whitespace or
// escaping needs the fixture changed with it.
TEST(SoapEnvelope, MatchesTheFixtureByteForByte) {
  std::string expected = ReadFixture("soap_envelope.xml");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(BuildSoapEnvelope("https://messages.example.test/service", SampleRequest(),
                              kDefaultServiceNamespace),
            expected);
}

// The request is carried as text in one sXml element. That text must equal the request exactly,
// and parsing it again must give both os elements, with R&amp;D decoded to R&D.
TEST(SoapEnvelope, RequestSurvivesEscapingAndParsing) {
  std::string request = SampleRequest();
  std::string envelope = BuildSoapEnvelope("http://x", request, "urn:test");
  platform::XmlParseError error;
  platform::XmlDocument parsed = platform::XmlDocument::Parse(envelope, &error);
  ASSERT_TRUE(parsed.IsLoaded()) << error.reason;
  std::vector<platform::XmlNode> sxml = parsed.Root().Descendants("sXml");
  ASSERT_EQ(sxml.size(), 1u);
  EXPECT_EQ(sxml[0].Text(), request);
  platform::XmlDocument inner = platform::XmlDocument::Parse(sxml[0].Text());
  ASSERT_TRUE(inner.IsLoaded());
  std::vector<platform::XmlNode> os = inner.Root().Descendants("os");
  ASSERT_EQ(os.size(), 2u);
  EXPECT_EQ(os[1].Attribute("name"), "R&D");
}

// BuildServletBody joins the path and XML into a form body without escaping, as the '&' in both
// shows. SoapResponsePath turns a final velresponse.xml file name into velsoapresponse.xml and
// leaves any other path unchanged, including one with a folder of that name.
TEST(SoapEnvelope, ServletBodyAndResponsePaths) {
  EXPECT_EQ(BuildServletBody("http://h/p?a=1", "<data>&</data>"),
            "method=MessageEnvelopes&path=http://h/p?a=1&xml=<data>&</data>");
  EXPECT_EQ(SoapResponsePath("/work/velresponse.xml"), "/work/velsoapresponse.xml");
  EXPECT_EQ(SoapResponsePath("/work/velsoapresponse.xml"), "/work/velsoapresponse.xml");
  EXPECT_EQ(SoapResponsePath("/velresponse.xml/x.xml"), "/velresponse.xml/x.xml");
}

}  // namespace
}  // namespace orn::engine
