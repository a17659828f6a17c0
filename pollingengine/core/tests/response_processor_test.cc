/*
 * Tests ProcessResponse, which reads a servlet or SOAP response file and, for each msg, either
 * updates a known id's expiration or downloads a new signed package and hands it to
 * PackageInstaller, keeping a local id list and a journal on disk. The fixture runs a loopback
 * server that serves published packages by name, counts requests and can call a hook on each one.
 * Process builds a ResponseContext that wires the client, installer, log, shutdown event, download
 * limit, working-files record and busy callback. Tests cover first and repeat cycles, server
 * errors, malformed answers, journal durability, download limits, busy answers, shutdown, log
 * escaping and removal of files left by earlier cycles.
 */
#include "pollingengine/core/response_processor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/testing/loopback_server.h"
#include "platform/testing/recording_log.h"
#include "platform/testing/sandbox.h"
#include "platform/testing/test_archives.h"
#include "platform/xml_document.h"
#include "pollingengine/core/id_list.h"

namespace orn::engine {
namespace {
namespace fs = std::filesystem;

class ProcessResponseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = sandbox_.Path("work") + "/";
    temp_ = sandbox_.Path("temp");
    fs::create_directories(work_);
    fs::create_directories(temp_);
    fs::create_directories(sandbox_.Path("profile"));
    std::string error;
    ASSERT_TRUE(transfer::GenerateKeyPair(sandbox_.Path("k.pem"), sandbox_.Path("k.pub"), &error));
    // Serves what Publish stored under /pkg/<name> and counts every request by name, even one
    // answered 404. The OnGet hook runs under the mutex before the answer, so a test can act while
    // a download is in progress.
    server_.routes().Get(R"(/pkg/(.+))", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      std::string name = request.matches[1];
      ++hits_[name];
      if (on_get_) on_get_(name);
      auto found = files_.find(name);
      if (found == files_.end()) {
        response.status = 404;
        return;
      }
      response.set_content(found->second, "application/octet-stream");
    });
    // Every /busy/ request gets 503 with Retry-After 30, the number the busy callback is expected
    // to receive.
    server_.routes().Get(R"(/busy/(.+))", [](const httplib::Request&, httplib::Response& response) {
      response.status = 503;
      response.set_header("Retry-After", "30");
    });
    server_.Start();
    InstallSettings settings;
    settings.working_directory = work_;
    settings.trust.publisher_key_files = {sandbox_.Path("k.pub")};
    // The installer and the client share log_ and shutdown_ with the fixture, so one log holds
    // every line and one Set stops both.
    installer_ = std::make_unique<PackageInstaller>(settings, &log_, &shutdown_);
    client_ = std::make_unique<transfer::DownloadClient>(&log_);
  }

  // A signed package that installs message document <id>.xml.
  void Publish(const std::string& id) {
    std::string zip = sandbox_.Path(id + ".zip");
    orn::testing::WriteZip(zip, {{id + ".xml", "<message><title>" + id + "</title></message>"},
                                 {"manifest.xml", orn::testing::ManifestXml({{id + ".xml", "%messages%"}}, "")}});
    std::string error;
    ASSERT_TRUE(transfer::SignFile(sandbox_.Path("k.pem"), zip, zip + ".sig", &error));
    std::lock_guard lock(mutex_);
    // Both the zip and its .sig are served, at the package name and at that name plus ".sig".
    files_[id + ".zip"] = orn::testing::ReadTextFile(zip);
    files_[id + ".zip.sig"] = orn::testing::ReadTextFile(zip + ".sig");
  }
  bool Installed(const std::string& id) const { return fs::exists(platform::MessageFolderPath() + "/" + id + ".xml"); }
  void OnGet(std::function<void(const std::string&)> hook) {
    std::lock_guard lock(mutex_);
    on_get_ = std::move(hook);
  }
  int Hits(const std::string& name) {
    std::lock_guard lock(mutex_);
    return hits_[name];
  }

  // Builds one msg element. loc defaults to the id's published package URL, a loc_name points at
  // another file on the same server, and the URL is XML-escaped.
  std::string Msg(const std::string& id, const std::string& exp, const std::string& loc_name = "") const {
    std::string loc = server_.Url("/pkg/" + (loc_name.empty() ? id + ".zip" : loc_name));
    return "<msg id=\"" + id + "\"><exp>" + exp + "</exp><loc>" + platform::EscapeXml(loc) + "</loc></msg>";
  }

  // Writes the response under the name its mode expects, velresponse.xml for the servlet or
  // velsoapresponse.xml for SOAP, and runs one cycle on the fixture's shared state. The list,
  // journal and counters therefore carry over between calls in one test.
  EngineResult Process(const std::string& response, bool use_servlet = true) {
    std::string path = work_ + (use_servlet ? "velresponse.xml" : "velsoapresponse.xml");
    platform::WriteFileAtomically(path, response);
    ResponseContext context;
    context.use_servlet = use_servlet;
    context.response_path = path;
    context.temp_folder = temp_;
    context.working_directory = work_;
    context.id_list_path = IdListPath();
    context.client = client_.get();
    context.log = &log_;
    context.shutdown = &shutdown_;
    context.status_update = [this] { ++status_updates_; };
    context.installer = installer_.get();
    context.max_downloads = max_downloads_;
    context.working_files = &working_files_;
    context.server_busy = [this](long seconds) { busy_waits_.push_back(seconds); };
    return ProcessResponse(context);
  }
  std::string IdListPath() const { return sandbox_.Path("profile/msghistory"); }
  std::string IdListText() const { return orn::testing::ReadTextFile(IdListPath()); }

  orn::testing::Sandbox sandbox_;
  std::string work_, temp_;
  orn::testing::RecordingLog<transfer::TransferLog> log_;
  platform::ManualResetEvent shutdown_;
  std::unique_ptr<PackageInstaller> installer_;
  std::unique_ptr<transfer::DownloadClient> client_;
  std::mutex mutex_;
  std::map<std::string, std::string> files_;
  std::map<std::string, int> hits_;
  std::function<void(const std::string&)> on_get_;
  int max_downloads_ = 0;
  std::vector<long> busy_waits_;
  // Built from sandbox_ directly rather than work_, because members are set up in declaration
  // order and work_ is only filled in by SetUp.
  WorkingFiles working_files_{sandbox_.Path("work") + "/", &log_};
  // Last, so that its threads end before the state they use goes away.
  orn::testing::LoopbackServer server_;
  int status_updates_ = 0;
};

// With no list file, the first cycle logs the failed load, installs both messages and saves them
// in response order. The downloaded zip is not left in the working directory, and status is
// updated once for the cycle.
TEST_F(ProcessResponseTest, FirstRunInstallsEveryMessageAndRecordsIt) {
  Publish("m1");
  Publish("m2");
  EXPECT_EQ(Process("<r>" + Msg("m1", "2004-12-31") + Msg("m2", "2005-01-31") + "</r>"), kEngineSuccess);
  EXPECT_EQ(status_updates_, 1);
  EXPECT_TRUE(log_.Contains("Failed to load local id file"));
  EXPECT_TRUE(log_.Contains("\r\n\r\nChecking for local id: m1"));
  EXPECT_TRUE(log_.Contains("Downloading message: m1 --- " + server_.Url("/pkg/m1.zip")));
  EXPECT_TRUE(log_.Contains("File downloaded. Adding to local list and processing..."));
  EXPECT_TRUE(Installed("m1"));
  EXPECT_TRUE(Installed("m2"));
  EXPECT_EQ(IdListText(), "m1|2004-12-31\r\nm2|2005-01-31\r\n");
  EXPECT_FALSE(fs::exists(work_ + "m1.zip"));

  // Second cycle: known ids only update their expiration; nothing downloads.
  EXPECT_EQ(Process("<r>" + Msg("m2", "2006-01-01") + Msg("m1", "2004-12-31") + "</r>"), kEngineSuccess);
  EXPECT_TRUE(log_.Contains("Updating expiration date to 2006-01-01"));
  // Still two requests, one per package from the first cycle.
  EXPECT_EQ(Hits("m1.zip") + Hits("m2.zip"), 2);
  // The saved order stays m1 then m2, though the second response names m2 first.
  EXPECT_EQ(IdListText(), "m1|2004-12-31\r\nm2|2006-01-01\r\n");
}

// An error element makes the cycle return kEngineServerError before any msg is handled: nothing is
// fetched and the list keeps its old bytes.
TEST_F(ProcessResponseTest, ServerErrorWinsAndLeavesTheListUntouched) {
  Publish("m1");
  platform::WriteFileAtomically(IdListPath(), "old|1\r\n");
  EXPECT_EQ(Process("<r>" + Msg("m1", "1") + "<error>bad request</error><error>second</error></r>"),
            kEngineServerError);
  EXPECT_TRUE(log_.Contains("The server responded with an error."));
  // The first error's text is logged with a newline after it.
  EXPECT_TRUE(log_.Contains("bad request\n"));
  EXPECT_EQ(Hits("m1.zip"), 0);
  EXPECT_EQ(IdListText(), "old|1\r\n");
}

// Even with no msg elements the list is loaded and saved again, which adds the CRLF missing after
// b|2.
TEST_F(ProcessResponseTest, EmptyAnswerRewritesTheList) {
  platform::WriteFileAtomically(IdListPath(), "a|1\r\nb|2");
  EXPECT_EQ(Process("<r/>"), kEngineSuccess);
  EXPECT_EQ(IdListText(), "a|1\r\nb|2\r\n");
}

// An id seen twice in one cycle is fetched once, and the later expiration is the one saved.
TEST_F(ProcessResponseTest, RepeatedNewIdDownloadsOnce) {
  Publish("m1");
  EXPECT_EQ(Process("<r>" + Msg("m1", "1") + Msg("m1", "2") + "</r>"), kEngineSuccess);
  EXPECT_EQ(Hits("m1.zip"), 1);
  EXPECT_EQ(IdListText(), "m1|2\r\n");
}

// A 404 is logged as kEngineNotFound. Locations whose file name holds "..", a backslash or a drive
// colon, or is empty, are refused with kEngineNoOutputFile before any request. Either way the id
// is not recorded, so a later cycle offers it again.
TEST_F(ProcessResponseTest, FailedOrRefusedDownloadsAreTriedAgainNextCycle) {
  struct Case {
    const char* loc;
    EngineResult logged;
  } cases[] = {
      {"gone.zip", kEngineNotFound},
      {"a..b.zip", kEngineNoOutputFile},
      {"dir\\evil.zip", kEngineNoOutputFile},
      {"c:evil.zip", kEngineNoOutputFile},
      {"", kEngineNoOutputFile},
  };
  for (const Case& c : cases) {
    std::string response = "<r><msg id=\"x\"><exp>1</exp><loc>" +
                           platform::EscapeXml(std::string(*c.loc ? server_.Url("/pkg/") + c.loc : server_.Url("/pkg/"))) +
                           "</loc></msg></r>";
    EXPECT_EQ(Process(response), kEngineSuccess) << c.loc;
    EXPECT_TRUE(log_.Contains("DownloadFile returned: " + std::to_string(c.logged))) << c.loc;
    // An empty file means the list was saved but held nothing.
    EXPECT_EQ(IdListText(), "") << c.loc;
  }
  // The refused names never reach the server, and no evil.zip appears in the sandbox root.
  EXPECT_EQ(Hits("a..b.zip") + Hits("dir\\evil.zip"), 0);
  for (const auto& item : fs::directory_iterator(sandbox_.root())) {
    EXPECT_NE(item.path().filename(), "evil.zip");
  }
}

// The hook sets shutdown while m3 is being served. m3 still completes and is recorded, then the
// loop stops before m4 and returns kEngineShuttingDown, keeping m1 to m3.
TEST_F(ProcessResponseTest, ShutdownStopsBeforeTheNextMessageAndKeepsWhatWasDone) {
  std::string response = "<r>";
  for (int i = 1; i <= 5; ++i) {
    Publish("m" + std::to_string(i));
    response += Msg("m" + std::to_string(i), "e");
  }
  OnGet([this](const std::string& name) {
    if (name == "m3.zip") shutdown_.Set();
  });
  EXPECT_EQ(Process(response + "</r>"), kEngineShuttingDown);
  EXPECT_TRUE(log_.Contains("Aborting response processing. The application is shutting down."));
  EXPECT_EQ(IdListText(), "m1|e\r\nm2|e\r\nm3|e\r\n");
  EXPECT_EQ(Hits("m4.zip"), 0);
}

// Each case starts from "k|1" with no final CRLF, so a save shows as the text changing. Unparsable
// XML logs the parser position and leaves the list alone. A msg missing its id, its exp, or (for
// an unknown id) its loc is a read error, yet the list is still saved. A known id needs no loc,
// and an id holding '|' is skipped.
TEST_F(ProcessResponseTest, MalformedResponsesGetTheirCodes) {
  Publish("k");
  platform::WriteFileAtomically(IdListPath(), "k|1\r\n");
  struct Case {
    std::string response;
    EngineResult result;
    const char* logged;
    bool list_rewritten;
  } cases[] = {
      {"this is not xml", kEngineResponseNotParsed, "Error line: 1\nChar: ", false},
      {"<r><msg><exp>1</exp><loc>x</loc></msg></r>", kEngineResponseReadError, "com error: ", true},
      {"<r><msg id=\"n\"><loc>x</loc></msg></r>", kEngineResponseReadError, "com error: ", true},
      {"<r><msg id=\"n\"><exp>1</exp></msg></r>", kEngineResponseReadError, "com error: ", true},
      {"<r><msg id=\"k\"><exp>2</exp></msg></r>", kEngineSuccess, "Updating expiration date to 2", true},
      {"<r><msg id=\"a|b\"><exp>2</exp><loc>x</loc></msg></r>", kEngineSuccess, "message skipped", true},
  };
  for (const Case& c : cases) {
    // Rewritten before every case so each starts from the same unterminated list.
    platform::WriteFileAtomically(IdListPath(), "k|1");
    EXPECT_EQ(Process(c.response), c.result) << c.response;
    EXPECT_TRUE(log_.Contains(c.logged)) << c.response;
    EXPECT_EQ(IdListText() != "k|1", c.list_rewritten) << c.response;
  }
}

// In SOAP mode, the first return element's text is unescaped and written after
// kResponseDeclaration to velresponse.xml in the temp folder, then processed like a servlet
// answer; a second return is ignored.
TEST_F(ProcessResponseTest, SoapAnswersAreUnwrappedFirst) {
  Publish("m1");
  std::string inner = "<r>" + Msg("m1", "1") + "</r>";
  std::string soap =
      "<?xml version=\"1.0\"?><e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body>"
      "<ns1:getMessageEnvelopesResponse xmlns:ns1=\"urn:x\"><return>" +
      platform::EscapeXml(inner) + "</return><return>ignored</return></ns1:getMessageEnvelopesResponse></e:Body></e:Envelope>";
  EXPECT_EQ(Process(soap, false), kEngineSuccess);
  EXPECT_EQ(orn::testing::ReadTextFile(temp_ + "/velresponse.xml"), std::string(kResponseDeclaration) + inner);
  EXPECT_TRUE(Installed("m1"));

  // An envelope without a return, or text that is not XML, gives kEngineSoapUnwrapFailed.
  EXPECT_EQ(Process("<e:Envelope xmlns:e=\"urn:e\"><e:Body/></e:Envelope>", false), kEngineSoapUnwrapFailed);
  EXPECT_TRUE(log_.Contains("com error: "));
  EXPECT_EQ(Process("not xml", false), kEngineSoapUnwrapFailed);
}

TEST_F(ProcessResponseTest, GarbageIdListCountsAsUnknownIdsOnly) {
  Publish("m1");
  // The explicit length of 24 keeps the leading NUL byte, which would otherwise end the string at
  // once.
  platform::WriteFileAtomically(IdListPath(), std::string("\x00\xff|\r\n||\x7f garbage \xfe\r\nlonely", 24));
  // Whatever pairs the unreadable list yields are only ids m1 does not match, so m1 is installed
  // and appended, and the unpaired trailing "lonely" is dropped on save.
  EXPECT_EQ(Process("<r>" + Msg("m1", "1") + "</r>"), kEngineSuccess);
  EXPECT_TRUE(Installed("m1"));
  std::string text = IdListText();
  EXPECT_NE(text.find("m1|1\r\n"), std::string::npos);
  EXPECT_EQ(text.find("lonely"), std::string::npos);
}

// One hundred thousand known ids get new expirations. The saved text keeps the same length because
// "old" and "new" are both three characters, the order is kept, and no request reaches the server.
TEST_F(ProcessResponseTest, HundredThousandKnownMessages) {
  std::string list, response = "<r>";
  for (int i = 0; i < 100000; ++i) {
    std::string id = "id" + std::to_string(i);
    list += id + "|old\r\n";
    response += "<msg id=\"" + id + "\"><exp>new</exp></msg>";
  }
  platform::WriteFileAtomically(IdListPath(), list);
  // How its time grows is measured by bench_process_response, not here.
  EXPECT_EQ(Process(response + "</r>"), kEngineSuccess);
  std::string text = IdListText();
  EXPECT_EQ(text.size(), list.size());
  EXPECT_EQ(text.substr(0, 13), "id0|new\r\nid1|");
  EXPECT_EQ(server_.requests(), 0);
}

// The hook reads the journal when m2 is requested. It already holds m1's line, so each installed
// id is on disk before the next download, and at the end the journal is folded into the list and
// removed.
TEST_F(ProcessResponseTest, EachInstalledIdIsOnDiskBeforeTheNextPackage) {
  Publish("m1");
  Publish("m2");
  std::string journal_when_m2_came;
  OnGet([&](const std::string& name) {
    if (name == "m2.zip") journal_when_m2_came = orn::testing::ReadTextFile(IdJournalPath(IdListPath()));
  });
  EXPECT_EQ(Process("<r>" + Msg("m1", "e1") + Msg("m2", "e2") + "</r>"), kEngineSuccess);
  EXPECT_EQ(journal_when_m2_came, "m1|e1\r\n");
  EXPECT_EQ(IdListText(), "m1|e1\r\nm2|e2\r\n");
  EXPECT_FALSE(fs::exists(IdJournalPath(IdListPath())));  // folded into the saved list

  // A cycle that died after m3 was installed: its journal is folded in, so
  // m3 is not installed again; the saved list keeps its newer expirations.
  Publish("m3");
  platform::WriteFileAtomically(IdJournalPath(IdListPath()), "m3|e3\r\nm1|stale\r\n");
  EXPECT_EQ(Process("<r>" + Msg("m3", "e3") + "</r>"), kEngineSuccess);
  EXPECT_EQ(Hits("m3.zip"), 0);
  EXPECT_EQ(IdListText(), "m1|e1\r\nm2|e2\r\nm3|e3\r\n");
}

// A folder at the journal name makes the record after m1's download fail, ending the cycle after
// one download. A folder at the list name lets both downloads finish and be journaled, and then
// the final save fails.
TEST_F(ProcessResponseTest, ListThatCannotBeRecordedOrSavedEndsTheCycleWithAFailure) {
  struct Case {
    const char* blocked;  // made a folder, so no file can be written there
    const char* logged;
    int downloads;
  } cases[] = {
      {"profile/msghistory.journal", "Failed to record message id m1 in the local id list: ", 1},
      {"profile/msghistory", "Failed to save the local id list: ", 2},
  };
  Publish("m1");
  Publish("m2");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocked);
    // Removing profile each round clears the list, the journal and the previous case's blocking
    // folder.
    fs::remove_all(sandbox_.Path("profile"));
    fs::create_directories(sandbox_.Path(c.blocked));
    int before = Hits("m1.zip") + Hits("m2.zip");
    EXPECT_EQ(Process("<r>" + Msg("m1", "1") + Msg("m2", "2") + "</r>"), kEngineOtherError);
    EXPECT_TRUE(log_.Contains(c.logged));
    EXPECT_EQ(Hits("m1.zip") + Hits("m2.zip") - before, c.downloads);
  }
}

// With a limit of two, each cycle fetches only the first two unknown ids in response order. Five
// messages therefore take three cycles, and each package is requested exactly once.
TEST_F(ProcessResponseTest, OneCycleDownloadsAtMostItsLimitAndLeavesTheRestForTheNext) {
  max_downloads_ = 2;
  std::string response = "<r>";
  for (int i = 1; i <= 5; ++i) {
    Publish("m" + std::to_string(i));
    response += Msg("m" + std::to_string(i), "e");
  }
  response += "</r>";
  EXPECT_EQ(Process(response), kEngineSuccess);
  EXPECT_EQ(IdListText(), "m1|e\r\nm2|e\r\n");
  EXPECT_TRUE(log_.Contains("This cycle has downloaded 2 new messages, its limit; the others wait for the next cycle."));
  EXPECT_EQ(Hits("m3.zip"), 0);
  EXPECT_EQ(Process(response), kEngineSuccess);
  EXPECT_EQ(Process(response), kEngineSuccess);
  EXPECT_EQ(IdListText(), "m1|e\r\nm2|e\r\nm3|e\r\nm4|e\r\nm5|e\r\n");
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(Hits("m" + std::to_string(i) + ".zip"), 1);
}

// The 503 on m2 passes its Retry-After of 30 to server_busy and ends downloading for the cycle. m1
// is kept, while m2 and m3 stay unrecorded, and the cycle still returns success.
TEST_F(ProcessResponseTest, ADownloadAnsweredBusyEndsTheCyclesDownloads) {
  Publish("m1");
  Publish("m3");
  std::string busy = "<msg id=\"m2\"><exp>e</exp><loc>" + server_.Url("/busy/m2.zip") + "</loc></msg>";
  EXPECT_EQ(Process("<r>" + Msg("m1", "e") + busy + Msg("m3", "e") + "</r>"), kEngineSuccess);
  EXPECT_EQ(busy_waits_, std::vector<long>{30});
  EXPECT_TRUE(log_.Contains("The server is busy; the other new messages wait for the next cycle."));
  EXPECT_EQ(Hits("m3.zip"), 0);
  EXPECT_EQ(IdListText(), "m1|e\r\n") << "what was not downloaded is offered again";
}

// An id or error text holding an encoded newline is logged with it escaped as backslash-n, so no
// log line can begin with text the server chose.
TEST_F(ProcessResponseTest, ServerTextIsLoggedWithControlCharactersEscaped) {
  EXPECT_EQ(Process("<r><msg id=\"x&#10;Downloading message: forged\"><exp>1</exp><loc>x</loc></msg></r>"),
            kEngineSuccess);
  EXPECT_TRUE(log_.Contains("\r\n\r\nChecking for local id: x\\nDownloading message: forged"));
  EXPECT_EQ(Process("<r><error>bad&#10;Posting data to forged</error></r>"), kEngineServerError);
  EXPECT_TRUE(log_.Contains("bad\\nPosting data to forged\n"));
  for (const std::string& line : log_.lines()) {
    EXPECT_NE(line.rfind("Downloading message: forged", 0), 0u);
    EXPECT_NE(line.rfind("Posting data to forged", 0), 0u);
  }
}

// Known ids are handled and logged where they stand in the response, interleaved with the new one,
// not in a separate pass.
TEST_F(ProcessResponseTest, LinesOfKnownMessagesKeepTheirPlaceAmongTheOthers) {
  Publish("n");
  platform::WriteFileAtomically(IdListPath(), "k1|1\r\nk2|1\r\nk3|1\r\n");
  EXPECT_EQ(Process("<r>" + Msg("k1", "2") + Msg("k2", "3") + Msg("n", "4") + Msg("k3", "5") + "</r>"),
            kEngineSuccess);
  const std::vector<std::string> in_order = {
      "\r\n\r\nChecking for local id: k1", "Updating expiration date to 2",
      "\r\n\r\nChecking for local id: k2", "Updating expiration date to 3",
      "\r\n\r\nChecking for local id: n",  "Downloading message: n --- " + server_.Url("/pkg/n.zip"),
      "File downloaded. Adding to local list and processing...",
      "\r\n\r\nChecking for local id: k3", "Updating expiration date to 5"};
  const std::vector<std::string> lines = log_.lines();
  auto next = lines.begin();
  for (const std::string& expected : in_order) {
    // Each search starts at the previous match, so the expected lines must appear in exactly this
    // order.
    next = std::find(next, lines.end(), expected);
    ASSERT_NE(next, lines.end()) << "missing or out of order: " << expected;
  }
  // Nothing else comes between the lines of a known message.
  auto k2 = std::find(lines.begin(), lines.end(), in_order[2]);
  // The update line must directly follow k2's check line.
  EXPECT_EQ(*std::next(k2), in_order[3]);
}

// The record file lists what an earlier cycle left. Listed names inside the working directory are
// removed before processing, along with the record and the emptied Setup folder. "../outside.txt"
// and the absolute path to the same file are left alone, and the unlisted other.txt survives.
// velresponse.xml is the response Process itself wrote.
TEST_F(ProcessResponseTest, FilesAnEarlierCycleLeftAreRemovedFirst) {
  std::string outside = sandbox_.Path("outside.txt");
  orn::testing::WriteTextFile(outside, "keep");
  fs::create_directories(work_ + "Setup");
  for (const char* name : {"pkg9.zip", "pkg9.zip.sig", "manifest.xml", "Setup/ndu.exe", "other.txt"}) {
    orn::testing::WriteTextFile(work_ + name, "left");
  }
  orn::testing::WriteTextFile(work_ + kWorkingRecordName,
                           "pkg9.zip\npkg9.zip.sig\nmanifest.xml\nSetup/ndu.exe\n../outside.txt\n" + outside + "\n");
  EXPECT_EQ(Process("<r/>"), kEngineSuccess);
  std::vector<std::string> left;
  for (const auto& item : fs::directory_iterator(work_)) left.push_back(item.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"other.txt", "velresponse.xml"}));
  EXPECT_EQ(orn::testing::ReadTextFile(outside), "keep");
  EXPECT_TRUE(log_.Contains("Removed a file left by an earlier cycle: pkg9.zip"));
}

}  // namespace
}  // namespace orn::engine
