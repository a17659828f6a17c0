/*
 * Tests the direct fetch against a loopback HTTP server: reading the list and checking names,
 * fetching and recording new documents, matching known names without regard to case, the log lines
 * of failures, names that lead out of the folder, stalls, size limits, signatures, https
 * validation, a missing Server key, and the network part loaded from its library off the calling
 * thread. FileServer serves bodies from a map and records the paths asked for. The fixture sets
 * the machine settings, and Fetch runs FetchNewDocuments and then ApplyFetchReport, the step that
 * puts accepted documents into the message folder.
 */
#include "msgdesk/sync/direct_fetch.h"
#include "msgdesk/sync/fetch_network.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "msgdesk/store/message_store.h"
#include "msgdesk/sync/message_list.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/testing/loopback_server.h"
#include "platform/testing/registry_values.h"
#include "platform/testing/sandbox.h"
#include "platform/testing/test_authority.h"
#include "pollingengine/control/host_loop.h"
#include "transfer/package_signature.h"

namespace orn::sync {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using orn::testing::LoopbackServer;

constexpr const char* kMessagingKey = "SOFTWARE\\ORN\\Messaging";

// A small message document whose exact bytes the tests compare; Document("S") is 58 bytes, which
// stays under the 100-byte limit set in the size test.
std::string Document(const std::string& title) {
  return "<?xml version=\"1.0\"?>\n<message><title>" + title + "</title></message>\n";
}

// {"a.xml"} gives "<messages><mesg><src>a.xml</src></mesg></messages>".
std::string ListOf(const std::vector<std::string>& names) {
  std::string xml = "<messages>";
  for (const std::string& name : names) xml += "<mesg><src>" + name + "</src></mesg>";
  return xml + "</messages>";
}

using orn::testing::SetMachineString;

// Serves files by path from a map, records every request path, and answers
// 404 for the rest.
class FileServer {
 public:
  explicit FileServer(LoopbackServer& server) : server_(server) {
    // One handler for every path; it takes the mutex because the server answers on its own threads
    // while the test reads requests_ and headers_.
    server_.routes().Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      // Every document over plain http comes with a request for its
      // signature; the tests look past those.
      if (!request.path.ends_with(".sig")) requests_.push_back(request.path);
      // Only the headers of the latest request are kept, so they are checked after a fetch.
      headers_ = request.get_header_value("Accept") + "|" + request.get_header_value("User-Agent");
      if (stalling_.count(request.path)) {
        // Declares 4000 bytes but writes only the first 20, then holds the connection open until
        // shutdown, so the client gets part of a body and then nothing more, rather than a closed
        // connection.
        response.set_content_provider(4000, "text/xml", [this](size_t offset, size_t, httplib::DataSink& sink) {
          // "<message><title>Half" is exactly 20 characters: 9 plus 7 plus 4.
          if (offset == 0) return sink.write("<message><title>Half", 20);
          server_.HoldUntilShutdown();  // the rest never comes
          return false;
        });
        return;
      }
      auto file = files_.find(request.path);
      if (file == files_.end()) {
        response.status = 404;
        return;
      }
      response.set_content(file->second, "text/xml");
    });
  }
  void Put(const std::string& path, const std::string& body) {
    std::lock_guard lock(mutex_);
    files_[path] = body;
  }
  // The path answers with the start of a document, then nothing more.
  void Stall(const std::string& path) {
    std::lock_guard lock(mutex_);
    stalling_.insert(path);
  }
  std::vector<std::string> TakeRequests() {
    std::lock_guard lock(mutex_);
    // Returns the recorded paths and clears them, so each check sees only the requests made since
    // the one before.
    return std::exchange(requests_, {});
  }
  std::string headers() {
    std::lock_guard lock(mutex_);
    return headers_;
  }

 private:
  LoopbackServer& server_;
  std::mutex mutex_;
  std::map<std::string, std::string> files_;
  std::set<std::string> stalling_;
  std::vector<std::string> requests_;
  std::string headers_;
};

class DirectFetchTest : public ::testing::Test {
 protected:
  // The "server" value is left to each test's SetBase; AllowHttpFetch is "1" so that unsigned
  // documents served over plain http are accepted.
  void SetUp() override {
    server_.Start();
    platform::CreateFolders(message_folder_);
    SetMachineString(kServerKey, "file", "mgs.xml");
    // Plain http is what these tests serve; signing has its own test.
    SetMachineString(kMessagingKey, "AllowHttpFetch", "1");
    SetMachineString(kMessagingKey, "StallTimeout", "1");
  }
  // The path needs no trailing slash, because ReadFetchSettings adds one.
  void SetBase(const std::string& path) { SetMachineString(kServerKey, "server", server_.Url(path)); }

  // One fetch, applied as the window applies it; answers the log.
  std::vector<std::string> Fetch() {
    // The settings must exist, because *settings below would be invalid without the Server key.
    std::optional<FetchSettings> settings = ReadFetchSettings();
    EXPECT_TRUE(settings.has_value());
    std::atomic<bool> stop{false};
    FetchReport report = FetchNewDocuments(*settings, message_folder_, stop);
    std::vector<std::string> log;
    // The log callback collects the lines in order, and an empty log means every file came without
    // a fault.
    ApplyFetchReport(report, message_folder_, [&log](std::string_view line) { log.emplace_back(line); });
    return log;
  }
  std::string InMessageFolder(const std::string& name) const {
    std::string bytes;
    // "(none)" marks a file that is missing or unreadable, and it cannot be mistaken for a
    // document body.
    if (!platform::ReadWholeFile(platform::JoinPath(message_folder_, name), &bytes).ok()) {
      return "(none)";
    }
    return bytes;
  }

  orn::testing::Sandbox sandbox_;
  // Members are built in declaration order, so sandbox_ already exists when message_folder_ is
  // computed.
  std::string message_folder_ = platform::MessageFolderPath();
  LoopbackServer server_;
  // files_ registers its route on server_, so server_ is declared before it, and SetUp starts the
  // server only after the route is in place.
  FileServer files_{server_};
};

TEST(MessageListTest, NamesAndTheirSafety) {
  orn::testing::Sandbox sandbox;
  const std::string path = sandbox.Path("mgs.xml");
  // The list mixes a src beside another element, a stray note and a mesg without src; only the two
  // src texts come back, in order and with their case.
  ASSERT_TRUE(platform::WriteFileAtomically(
                  path, "<messages><mesg><src>a.xml</src><other>x</other></mesg><note/>"
                        "<mesg><src>B.XML</src></mesg><mesg/></messages>")
                  .ok());
  EXPECT_THAT(ReadMessageList(path), ElementsAre("a.xml", "B.XML"));
  EXPECT_TRUE(ReadMessageList(sandbox.Path("missing.xml")).empty());

  const struct {
    const char* name;
    bool plain;
  } cases[] = {{"a.xml", true},   {"a b.xml", true},  {"", false},        {"sub/a.xml", false},
               {"..\\a.xml", false}, {"c:a.xml", false}, {"a..xml", false}, {"/etc/passwd", false}};
  for (const auto& c : cases) EXPECT_EQ(IsPlainDocumentName(c.name), c.plain) << c.name;
}

TEST_F(DirectFetchTest, NewNamesAreFetchedRecordedAndNotFetchedAgain) {
  SetBase("/base");  // no trailing slash: one is added
  files_.Put("/base/mgs.xml", ListOf({"a.xml", "b.xml"}));
  files_.Put("/base/a.xml", Document("A"));
  files_.Put("/base/b.xml", Document("B"));

  // The list is requested first, then each document in list order, each sent with the Accept and
  // User-Agent of kFetchRequestHeaders.
  EXPECT_TRUE(Fetch().empty());
  EXPECT_THAT(files_.TakeRequests(), ElementsAre("/base/mgs.xml", "/base/a.xml", "/base/b.xml"));
  EXPECT_EQ(files_.headers(), "text/*|Pellar Program");
  EXPECT_EQ(InMessageFolder("a.xml"), Document("A"));
  EXPECT_EQ(InMessageFolder("b.xml"), Document("B"));
  EXPECT_THAT(DownloadedList::Read().names(), ElementsAre("a.xml", "b.xml"));
  std::string saved_list;
  // The list is kept at net/mgs.xml once its .part file has been moved there.
  ASSERT_TRUE(platform::ReadWholeFile(message_folder_ + "/net/mgs.xml", &saved_list).ok());
  EXPECT_EQ(saved_list, ListOf({"a.xml", "b.xml"}));

  // A deleted message stays recorded and is not fetched again.
  platform::DeleteFileAt(platform::JoinPath(message_folder_, "a.xml"));
  // a.xml was deleted but is still recorded in MessagesDownloaded, so the second fetch asks only
  // for the list.
  EXPECT_TRUE(Fetch().empty());
  EXPECT_THAT(files_.TakeRequests(), ElementsAre("/base/mgs.xml"));
  EXPECT_EQ(InMessageFolder("a.xml"), "(none)");
}

TEST_F(DirectFetchTest, KnownNamesMatchWithoutRegardToCaseAndGrowWithoutGaps) {
  SetBase("/");
  // mesg1 is seeded so that the new name becomes mesg2; "old.xml" matches "OLD.XML" without regard
  // to case, and "NEW.xml" is dropped because "new.xml" was already taken in this run.
  SetMachineString(std::string(kServerKey) + "\\" + kDownloadedSubKey, "mesg1", "OLD.XML");
  files_.Put("/mgs.xml", ListOf({"old.xml", "new.xml", "NEW.xml"}));
  files_.Put("/new.xml", Document("New"));
  Fetch();
  EXPECT_THAT(files_.TakeRequests(), ElementsAre("/mgs.xml", "/new.xml"));
  EXPECT_THAT(DownloadedList::Read().names(), ElementsAre("OLD.XML", "new.xml"));
}

TEST_F(DirectFetchTest, NotFoundLogsBothLinesAndRecordsTheName) {
  SetBase("/");
  files_.Put("/mgs.xml", ListOf({"gone.xml"}));
  // A 404 gives both lines, and the name is recorded anyway, so the second fetch below does not
  // ask for it again.
  EXPECT_THAT(Fetch(), ElementsAre("GETNETFILE::QueryInfoStatusCode() returned 404",
                                   "GETNETFILE::URL not found"));
  EXPECT_EQ(InMessageFolder("gone.xml"), "(none)");
  EXPECT_THAT(DownloadedList::Read().names(), ElementsAre("gone.xml"));
  files_.TakeRequests();
  Fetch();
  EXPECT_THAT(files_.TakeRequests(), ElementsAre("/mgs.xml"));
}

TEST_F(DirectFetchTest, MissingListLogsAndFetchesNothing) {
  SetBase("/");
  // With no list saved, ReadMessageList returns nothing, so the only lines are those of the list's
  // own 404.
  EXPECT_THAT(Fetch(), ElementsAre("GETNETFILE::QueryInfoStatusCode() returned 404",
                                   "GETNETFILE::URL not found"));
  EXPECT_TRUE(DownloadedList::Read().names().empty());
}

TEST_F(DirectFetchTest, NamesThatLeadOutOfTheFolderAreSkipped) {
  SetBase("/");
  // Every name with "..", a slash, a backslash or a colon is skipped before any request and is
  // never recorded; only fine.xml is fetched.
  files_.Put("/mgs.xml", ListOf({"../evil.xml", "sub/x.xml", "c:x.xml", "..\\up.xml", "fine.xml"}));
  files_.Put("/fine.xml", Document("Fine"));
  Fetch();
  EXPECT_THAT(files_.TakeRequests(), ElementsAre("/mgs.xml", "/fine.xml"));
  EXPECT_THAT(DownloadedList::Read().names(), ElementsAre("fine.xml"));
  // The escaping name would have landed beside the message folder.
  EXPECT_FALSE(fs::exists(fs::path(message_folder_).parent_path() / "evil.xml"));
}

TEST_F(DirectFetchTest, StallMidDocumentLeavesNoFileInTheMessageFolder) {
  files_.Stall("/slow.xml");
  SetBase("/");
  files_.Put("/mgs.xml", ListOf({"slow.xml"}));
  // The stalled body counts as a network failure, and FetchNetFile logs none of those.
  EXPECT_THAT(Fetch(), ElementsAre()) << "a network failure is not logged";
  EXPECT_EQ(InMessageFolder("slow.xml"), "(none)");
  EXPECT_TRUE(store::ListMessageFiles(message_folder_).empty());
  // The partial file was deleted from the incoming folder, and no message file appeared.
  EXPECT_TRUE(fs::is_empty(message_folder_ + "/net/incoming"));
  EXPECT_THAT(DownloadedList::Read().names(), ElementsAre("slow.xml"));
}

TEST_F(DirectFetchTest, DocumentsOverTheSizeLimitAreStoppedLoggedAndRecorded) {
  // With a 100-byte limit the 200 "x" title makes big.xml too large, while small.xml passes.
  SetMachineString(kMessagingKey, "MaxDocumentBytes", "100");
  SetBase("/");
  files_.Put("/mgs.xml", ListOf({"big.xml", "small.xml"}));
  files_.Put("/big.xml", Document(std::string(200, 'x')));
  files_.Put("/small.xml", Document("S"));
  // The log line carries the limit and the full URL; the later documents are still fetched.
  EXPECT_THAT(Fetch(), ElementsAre("GETNETFILE::Too large (more than 100 bytes): " + server_.Url("/big.xml")));
  EXPECT_EQ(InMessageFolder("big.xml"), "(none)");
  EXPECT_EQ(InMessageFolder("small.xml"), Document("S"));
  EXPECT_TRUE(fs::is_empty(message_folder_ + "/net/incoming"));
  EXPECT_THAT(DownloadedList::Read().names(), ElementsAre("big.xml", "small.xml"));

  // A list over the limit is not read at all.
  files_.Put("/mgs.xml", ListOf({"a-name-long-enough.xml", "to-pass-the-limit-of-one-hundred-bytes.xml",
                                 "in-this-list-of-message-documents.xml"}));
  // The longer list is refused, so the net/mgs.xml saved by the last fetch stays, and its names
  // are all recorded already; nothing new is recorded.
  EXPECT_THAT(Fetch(), ElementsAre("GETNETFILE::Too large (more than 100 bytes): " + server_.Url("/mgs.xml")));
  EXPECT_THAT(DownloadedList::Read().names(), ElementsAre("big.xml", "small.xml"));
}

TEST_F(DirectFetchTest, PlainHttpDocumentsNeedASignatureUnlessAllowed) {
  std::string error;
  // Only k is trusted through PublisherKeys; x plays a stranger whose signatures are well formed
  // but made with an untrusted key.
  ASSERT_TRUE(transfer::GenerateKeyPair(sandbox_.Path("k.pem"), sandbox_.Path("k.pub"), &error)) << error;
  ASSERT_TRUE(transfer::GenerateKeyPair(sandbox_.Path("x.pem"), sandbox_.Path("x.pub"), &error)) << error;
  SetMachineString(kMessagingKey, "PublisherKeys", sandbox_.Path("k.pub"));
  // Writes the body to a file, signs it into a .sig file beside it and returns those bytes, for
  // the server to serve at the document path plus ".sig".
  auto signature = [&](const std::string& key, const std::string& body) {
    const std::string file = sandbox_.Path("body.xml");
    platform::WriteFileAtomically(file, body);
    transfer::SignFile(key, file, file + ".sig", &error);
    std::string bytes;
    platform::ReadWholeFile(file + ".sig", &bytes);
    return bytes;
  };
  SetBase("/");
  files_.Put("/signed.xml", Document("Signed"));
  files_.Put("/signed.xml.sig", signature(sandbox_.Path("k.pem"), Document("Signed")));
  files_.Put("/stranger.xml", Document("Stranger"));
  files_.Put("/stranger.xml.sig", signature(sandbox_.Path("x.pem"), Document("Stranger")));
  files_.Put("/unsigned.xml", Document("Unsigned"));

  struct Case {
    const char* allow_http;
    const char* name;
    bool accepted;
  };
  // A trusted signature is accepted even with AllowHttpFetch "0"; an unsigned document is accepted
  // only with "1"; a stranger's signature is there but does not verify, so it is refused either
  // way.
  const Case cases[] = {
      {"0", "signed.xml", true},   {"0", "unsigned.xml", false}, {"0", "stranger.xml", false},
      {"1", "unsigned.xml", true}, {"1", "stranger.xml", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " with AllowHttpFetch " + c.allow_http);
    // Each case starts with no records and no file, so that the same name is fetched again.
    platform::RegistryKey::DeleteTree(platform::Hive::LocalMachine,
                                      std::string(kServerKey) + "\\" + kDownloadedSubKey);
    platform::DeleteFileAt(platform::JoinPath(message_folder_, c.name));
    SetMachineString(kMessagingKey, "AllowHttpFetch", c.allow_http);
    files_.Put("/mgs.xml", ListOf({c.name}));
    std::vector<std::string> log = Fetch();
    EXPECT_EQ(InMessageFolder(c.name) != "(none)", c.accepted);
    if (!c.accepted) {
      ASSERT_EQ(log.size(), 1u);
      EXPECT_THAT(log[0], ::testing::StartsWith(std::string("GETNETFILE::Document refused: ") + c.name));
    }
    EXPECT_THAT(DownloadedList::Read().names(), ElementsAre(c.name));
  }
}

TEST_F(DirectFetchTest, HttpsWithAValidatedServerNeedsNoSignature) {
  fs::create_directories(sandbox_.Path("ca"));
  orn::testing::TestAuthority authority(sandbox_.Path("ca"), "Fetch Test Authority");
  orn::testing::ServerCertificate certificate =
      authority.Issue("server", {"IP:127.0.0.1", "DNS:localhost"});
  LoopbackServer secure(certificate.certificate_file, certificate.key_file);
  FileServer secure_files(secure);
  secure.Start();
  secure_files.Put("/mgs.xml", ListOf({"tls.xml"}));
  secure_files.Put("/tls.xml", Document("Over TLS"));
  SetMachineString(kServerKey, "server", secure.Url("/"));
  SetMachineString(kMessagingKey, "AllowHttpFetch", "0");

  // Without the deployment's authority the certificate does not validate.
  Fetch();
  EXPECT_EQ(InMessageFolder("tls.xml"), "(none)");
  // The handshake fails before any request reaches the handler, so not even the list is recorded.
  EXPECT_TRUE(secure_files.TakeRequests().empty());

  SetMachineString(kMessagingKey, "TrustedAuthorityFile", authority.certificate_file());
  platform::RegistryKey::DeleteTree(platform::Hive::LocalMachine,
                                    std::string(kServerKey) + "\\" + kDownloadedSubKey);
  // Once the authority is trusted, https documents need no signature, even with AllowHttpFetch
  // "0".
  EXPECT_TRUE(Fetch().empty());
  EXPECT_EQ(InMessageFolder("tls.xml"), Document("Over TLS"));
  EXPECT_THAT(secure_files.TakeRequests(), ElementsAre("/mgs.xml", "/tls.xml"));
}

TEST_F(DirectFetchTest, WithoutTheServerKeyNothingHappens) {
  // Without the Server key, Start does not begin a fetch and never creates the net folder.
  platform::RegistryKey::DeleteTree(platform::Hive::LocalMachine, kServerKey);
  engine::HostLoop loop;
  // FetchNewDocuments itself is passed in as the network part, so no library is loaded.
  DirectFetch fetch(loop, message_folder_, [](std::string_view) {}, FetchNewDocuments);
  fetch.Start();
  EXPECT_FALSE(fetch.running());
  EXPECT_FALSE(fs::exists(message_folder_ + "/net"));
}

// The network part comes from its library, loaded at the first fetch.
TEST_F(DirectFetchTest, RunsOffTheCallingThreadAndAppliesOnIt) {
  SetBase("/");
  files_.Put("/mgs.xml", ListOf({"gone.xml", "here.xml"}));
  files_.Put("/here.xml", Document("Here"));
  engine::HostLoop loop;
  std::vector<std::string> log;
  // The network part is loaded from the built library in the binary folder.
  DirectFetch fetch(loop, message_folder_, [&log](std::string_view line) { log.emplace_back(line); },
                    LibraryFetch(platform::JoinPath(orn::testing::BinDir(), kFetchLibraryName)));
  fetch.Start();
  EXPECT_TRUE(fetch.running());
  // A second Start while the fetch runs adds nothing: each file is requested once.
  fetch.Start();  // one fetch at a time
  // Running the loop lets the results be applied on this thread; the wait stops after 30 seconds.
  ASSERT_TRUE(loop.RunUntil([&] { return !fetch.running(); }, std::chrono::seconds(30)));
  EXPECT_EQ(InMessageFolder("here.xml"), Document("Here"));
  EXPECT_THAT(log, ElementsAre("GETNETFILE::QueryInfoStatusCode() returned 404", "GETNETFILE::URL not found"));
  EXPECT_THAT(files_.TakeRequests(), ElementsAre("/mgs.xml", "/gone.xml", "/here.xml"));
}

TEST_F(DirectFetchTest, WithoutItsLibraryTheFetchSaysSoAndFetchesNothing) {
  SetBase("/");
  files_.Put("/mgs.xml", ListOf({"here.xml"}));
  engine::HostLoop loop;
  std::vector<std::string> log;
  DirectFetch fetch(loop, message_folder_, [&log](std::string_view line) { log.emplace_back(line); },
                    LibraryFetch(sandbox_.Path("libOrnDirectFetch.so")));
  fetch.Start();
  ASSERT_TRUE(loop.RunUntil([&] { return !fetch.running(); }, std::chrono::seconds(30)));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_THAT(log[0], ::testing::StartsWith("GETNETFILE::the fetch library " + sandbox_.Path("libOrnDirectFetch.so") +
                                            " could not be loaded"));
  EXPECT_TRUE(files_.TakeRequests().empty());
}

}  // namespace
}  // namespace orn::sync
