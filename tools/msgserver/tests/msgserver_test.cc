/*
 * Tests the message server at two levels: the protocol functions (parsing requests, matching
 * targeting, building answers) are called directly, and the real server is run on a loopback port.
 * The MsgserverTest fixture builds a catalogue of three message folders and a signing key pair in
 * a sandbox, and Start launches the server on them. Sync then runs one client cycle: it posts a
 * servlet or SOAP body with DownloadClient and hands the saved answer to engine::ProcessResponse,
 * whose installer trusts only the generated public key. Start must come before Sync, and TearDown
 * stops the server. Cycles in one test share the msghistory file and the message folder, so tests
 * remove these when they need a fresh start.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/testing/running_server.h"
#include "platform/testing/sandbox.h"
#include "platform/testing/test_authority.h"
#include "platform/xml_document.h"
#include "pollingengine/core/response_processor.h"
#include "tools/msgserver/catalogue.h"
#include "tools/msgserver/protocol.h"
#include "transfer/package_signature.h"

namespace orn::msgserver {
namespace {
namespace fs = std::filesystem;

// Shared by the protocol tests and Sync. The second system's name holds an escaped ampersand and
// two machine types, so parsing must unescape the name and keep the types in order. The language
// is sent as "en", and the parsed query is expected to report "EN".
constexpr const char* kRequest =
    "<data><customer></customer><priority></priority><source>MC</source><category></category><language>en</language>"
    "<interr><os name=\"Linux\"><mt>1234</mt></os><os name=\"A &amp; B\"><mt>5678</mt><mt>9999</mt></os></interr></data>";

TEST(ProtocolTest, ReadsServletAndSoapRequestsAlike) {
  // The SOAP form carries the request escaped once inside sXml, so the parser must undo that
  // escaping. The servlet form carries it raw after "xml=", behind a path that has its own "?a=1"
  // query.
  std::string soap = "<?xml version=\"1.0\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                     "<SOAP-ENV:Body><ns1:getMessageEnvelopes xmlns:ns1=\"urn:x\"><sPath>http://h/</sPath><sXml>" +
                     platform::EscapeXml(kRequest) + "</sXml></ns1:getMessageEnvelopes></SOAP-ENV:Body></SOAP-ENV:Envelope>";
  std::string servlet = std::string("method=MessageEnvelopes&path=http://h/?a=1&xml=") + kRequest;
  for (const std::string& body : {soap, servlet}) {
    ParsedRequest request;
    const ServerStatus parsed = ParseRequestBody(body, &request);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    // soap must be set only for the envelope form, even though both forms yield the same request
    // document and query.
    EXPECT_EQ(request.soap, body == soap);
    EXPECT_EQ(request.request_document, kRequest);
    EXPECT_EQ(request.query.language, "EN");
    ASSERT_EQ(request.query.systems.size(), 2u);
    EXPECT_EQ(request.query.systems[1].name, "A & B");  // the "&" arrives intact
    EXPECT_EQ(request.query.systems[1].machine_types, (std::vector<std::string>{"5678", "9999"}));
  }
  ParsedRequest request;
  // Each of these must be refused: a servlet body with no xml field, a bare element that is in
  // neither form, and an xml field that is not well-formed because of its raw "&". The same
  // ParsedRequest is reused across the cases.
  for (const char* body : {"method=MessageEnvelopes&path=x", "<a/>", "method=MessageEnvelopes&path=x&xml=<data>&</data>"}) {
    EXPECT_FALSE(ParseRequestBody(body, &request).ok()) << body;
  }
}

// Traced per case against query (EN; Linux with 1234, Other with 5678) and bare (DE, no systems).
// Empty lists match anything, so only "a" matches bare. Languages and system names compare without
// case ("en", "linux"). A machine type must belong to a matching system: "d" pairs Linux with
// 5678, which the query has only under Other, so it fails, while "e" names no system and matches
// through Other. "f" matches because any one listed value of each kind is enough.
TEST(ProtocolTest, TargetingMatchesLanguageSystemsAndMachineTypes) {
  MachineQuery query;
  query.language = "EN";
  query.systems = {{"Linux", {"1234"}}, {"Other", {"5678"}}};
  MachineQuery bare;
  bare.language = "DE";
  struct Case {
    CatalogueMessage message;
    bool for_query, for_bare;
  } cases[] = {
      {{"a", "", {}, {}, {}}, true, true},
      {{"b", "", {"en"}, {}, {}}, true, false},
      {{"c", "", {}, {"linux"}, {}}, true, false},
      {{"d", "", {}, {"Linux"}, {"5678"}}, false, false},  // type of another system
      {{"e", "", {}, {}, {"5678"}}, true, false},
      {{"f", "", {"FR", "EN"}, {"Other", "X"}, {"5678"}}, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.message.Matches(query), c.for_query) << c.message.id;
    EXPECT_EQ(c.message.Matches(bare), c.for_bare) << c.message.id;
  }
}

// ResponseDocument escapes the id attribute, builds loc by joining the base URL and the package
// file, and copies the expiry. A non-empty third argument puts that text into a messages/error
// element. SoapResponse wraps the whole document as the text of a single return element.
TEST(ProtocolTest, AnswersCarryMessagesOrTheError) {
  CatalogueMessage message{"m<1>", "12/31/2030", {}, {}, {}, "", "m1.zip"};
  std::string document = ResponseDocument({&message}, "http://h/packages/", "");
  platform::XmlDocument parsed = platform::XmlDocument::Parse(document);
  ASSERT_TRUE(parsed.IsLoaded());
  platform::XmlNode msg = parsed.SelectFirst("messages/msg");
  EXPECT_EQ(msg.Attribute("id"), "m<1>");
  EXPECT_EQ(msg.SelectFirst("loc").Text(), "http://h/packages/m1.zip");
  EXPECT_EQ(msg.SelectFirst("exp").Text(), "12/31/2030");
  EXPECT_EQ(platform::XmlDocument::Parse(ResponseDocument({&message}, "x", "no & go")).SelectFirst("messages/error").Text(),
            "no & go");
  platform::XmlDocument soap = platform::XmlDocument::Parse(SoapResponse(document));
  ASSERT_EQ(soap.Root().Descendants("return").size(), 1u);
  EXPECT_EQ(soap.Root().Descendants("return").front().Text(), document);
}

// The real program on a loopback port, serving a catalogue.
class MsgserverTest : public ::testing::Test {
 protected:
  // The key pair is made first so that Start can sign. The german message takes its id "de-1" from
  // its targeting and targets DE only, so the EN request never receives it. The broken message.xml
  // is unclosed, and the server is expected to name that folder on its stderr.
  void SetUp() override {
    catalogue_ = sandbox_.Path("catalogue");
    std::string error;
    ASSERT_TRUE(transfer::GenerateKeyPair(sandbox_.Path("k.pem"), sandbox_.Path("k.pub"), &error));
    AddMessage("welcome", "<language>EN</language><os>Linux</os>", "<message><title>Welcome &amp; hello</title></message>");
    AddMessage("german", "<id>de-1</id><language>DE</language>", "<message><title>Hallo</title></message>");
    AddMessage("broken", "", "<message><title>unclosed</message>");
  }
  void TearDown() override { Stop(); }

  // Every message gets the same expiry followed by the given targeting elements. Both files are
  // written atomically, so the server never sees a half-written file.
  void AddMessage(const std::string& folder, const std::string& targeting, const std::string& document) {
    fs::create_directories(catalogue_ + "/" + folder);
    platform::WriteFileAtomically(catalogue_ + "/" + folder + "/targeting.xml",
                                  "<targeting><expires>12/31/2030</expires>" + targeting + "</targeting>");
    platform::WriteFileAtomically(catalogue_ + "/" + folder + "/message.xml", document);
  }

  // The private key is passed only when sign is true, and the unsigned case is used by the https
  // test. If the server fails to start, its stderr is printed. url_ comes from the running server,
  // so it carries the https scheme when a certificate is given.
  void Start(const std::string& extra = "", bool sign = true) {
    std::string signing = sign ? " --signing-key " + sandbox_.Path("k.pem") : "";
    ASSERT_TRUE(server_.Start("--catalogue " + catalogue_ + signing + " " + extra, sandbox_.Path("stderr")))
        << StderrText();
    url_ = server_.url();
  }
  void Stop() { server_.Stop(); }
  std::string StderrText() const {
    std::string text;
    platform::ReadWholeFile(sandbox_.Path("stderr"), &text);
    return text;
  }

  // One cycle as the engine runs it: post, then process the answer.
  engine::EngineResult Sync(bool soap, const transfer::TransferSettings& transfer_settings = {},
                    bool trust_transport = false) {
    // The response file name depends on the form, and context.use_servlet tells ProcessResponse
    // which form to parse.
    std::string work = sandbox_.Path("work") + "/";
    fs::create_directories(work);
    transfer::DownloadClient client(&log_);
    client.SetSettings(transfer_settings);
    client.SetUrl(url_);
    std::string response = work + (soap ? "velsoapresponse.xml" : "velresponse.xml");
    client.SetOutputFile(response);
    // The SOAP envelope here uses arbitrary element names, E and B; only the sXml element carries
    // the request.
    std::string body = soap ? "<?xml version=\"1.0\"?><E><B><sXml>" + platform::EscapeXml(kRequest) + "</sXml></B></E>"
                            : "method=MessageEnvelopes&path=" + url_ + "&xml=" + kRequest;
    engine::EngineResult posted = client.PostData(body.data(), body.size());
    // A failed post returns the download client's result at once. A rejected https handshake
    // therefore shows up as the post's result, and no processing happens.
    if (posted != engine::kEngineSuccess) return posted;
    engine::InstallSettings settings;
    settings.working_directory = work;
    // Only this public key is trusted. trust_transport additionally lets unsigned packages through
    // when they were fetched over validated https, as the https test shows.
    settings.trust.publisher_key_files = {sandbox_.Path("k.pub")};
    settings.trust.trust_transport = trust_transport;
    engine::PackageInstaller installer(settings, &log_, nullptr);
    engine::ResponseContext context;
    context.use_servlet = !soap;
    context.response_path = response;
    context.temp_folder = work;
    context.working_directory = work;
    // msghistory keeps the ids already handled, which is why a second cycle downloads nothing.
    // Tests delete it to make a message count as new again.
    context.id_list_path = sandbox_.Path("msghistory");
    context.client = &client;
    context.log = &log_;
    context.installer = &installer;
    return engine::ProcessResponse(context);
  }

  // Count counts the lines that contain the text, not the number of occurrences, and lines
  // accumulate until a test clears them.
  struct Log : transfer::TransferLog {
    void Write(std::string_view line) override { lines.emplace_back(line); }
    int Count(std::string_view text) const {
      return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.find(text) != std::string::npos;
      }));
    }
    std::vector<std::string> lines;
  };

  orn::testing::Sandbox sandbox_;
  std::string catalogue_, url_;
  orn::testing::RunningServer server_;
  Log log_;
};

// Each form starts with a cleared history, message folder and log, and with a fresh server. Only
// welcome matches the EN/Linux request, so exactly one package is trusted. The download count
// still being 1 after the second Sync proves the history suppressed a repeat download.
TEST_F(MsgserverTest, ServesMatchingSignedMessagesThatInstallOnce) {
  for (bool soap : {false, true}) {
    fs::remove(sandbox_.Path("msghistory"));
    fs::remove_all(platform::MessageFolderPath());
    log_.lines.clear();
    Start();
    ASSERT_EQ(Sync(soap), engine::kEngineSuccess) << soap;
    std::string document;
    platform::ReadWholeFile(platform::MessageFolderPath() + "/welcome.xml", &document);
    EXPECT_EQ(document, "<message><title>Welcome &amp; hello</title></message>") << soap;
    EXPECT_FALSE(fs::exists(platform::MessageFolderPath() + "/de-1.xml"));
    EXPECT_EQ(log_.Count("Package trusted"), 1);
    EXPECT_EQ(Sync(soap), engine::kEngineSuccess);
    EXPECT_EQ(log_.Count("Downloading message"), 1) << "the second cycle downloads nothing";
    Stop();
  }
  std::string stderr_text;
  platform::ReadWholeFile(sandbox_.Path("stderr"), &stderr_text);
  EXPECT_NE(stderr_text.find("broken"), std::string::npos);
}

// The server runs unsigned, over https, with a certificate from a test authority. The first cycle
// fails because the client lacks that authority. With the authority added, the post succeeds but
// the unsigned package is refused. msghistory is then removed so that the third cycle, which
// trusts transport, treats welcome as new and installs it.
TEST_F(MsgserverTest, HttpsWithAValidatedServerAndTransportTrust) {
  fs::create_directories(sandbox_.Path("ca"));
  orn::testing::TestAuthority authority(sandbox_.Path("ca"), "Test Authority");
  orn::testing::ServerCertificate certificate = authority.Issue("server", {"IP:127.0.0.1"});
  Start("--cert " + certificate.certificate_file + " --key " + certificate.key_file, false);
  ASSERT_EQ(url_.rfind("https://", 0), 0u);
  transfer::TransferSettings settings;
  EXPECT_EQ(Sync(false, settings), engine::kEngineInternetError);  // an authority this client does not know
  settings.extra_authority_file = authority.certificate_file();
  // Unsigned packages: refused unless the deployment trusts transport alone.
  EXPECT_EQ(Sync(false, settings), engine::kEngineSuccess);
  EXPECT_EQ(log_.Count("Package not trusted: the package carries no signature"), 1);
  EXPECT_FALSE(fs::exists(platform::MessageFolderPath() + "/welcome.xml"));
  fs::remove(sandbox_.Path("msghistory"));
  EXPECT_EQ(Sync(false, settings, true), engine::kEngineSuccess);
  EXPECT_EQ(log_.Count("Package trusted: fetched over a validated https connection"), 1);
  EXPECT_TRUE(fs::exists(platform::MessageFolderPath() + "/welcome.xml"));
}

// curl's "--next" sends a second request to the same host, and "-v" reports whether the connection
// was reused. Both answers must contain the de-1 message, because each request asks for DE.
TEST_F(MsgserverTest, HttpsConnectionsAreKeptAliveBetweenRequests) {
  fs::create_directories(sandbox_.Path("ca"));
  orn::testing::TestAuthority authority(sandbox_.Path("ca"), "Test Authority");
  orn::testing::ServerCertificate certificate = authority.Issue("server", {"IP:127.0.0.1"});
  Start("--cert " + certificate.certificate_file + " --key " + certificate.key_file, false);
  // curl sends both requests on one connection when the server keeps it.
  std::string request = " --cacert '" + authority.certificate_file() +
                        "' --data-binary 'method=MessageEnvelopes&path=x&xml=<data><language>DE</language></data>' ";
  std::string command = "curl -sv" + request + "'" + url_ + "a' --next -s" + request + "'" + url_ + "b' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  while (size_t got = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
  pclose(pipe);
  EXPECT_NE(output.find("Re-using existing connection"), std::string::npos) << output;
  size_t first = output.find("<msg id=\"de-1\">");
  ASSERT_NE(first, std::string::npos) << output;
  EXPECT_NE(output.find("<msg id=\"de-1\">", first + 1), std::string::npos) << output;
}

// With "--error" the server answers with an error element. Sync reports a server error, and the
// text is logged exactly once.
TEST_F(MsgserverTest, ErrorOptionAnswersAnErrorElement) {
  Start("--error 'maintenance until noon'");
  EXPECT_EQ(Sync(false), engine::kEngineServerError);
  EXPECT_EQ(log_.Count("maintenance until noon"), 1);
}

}  // namespace
}  // namespace orn::msgserver
