/*
 * Tests EngineCore against a sandboxed registry and file system. The first fixture covers the
 * folders and paths a new core prepares, which gatherer facts it accepts, Gather with its optional
 * request copy, the due check, response removal on destruction, removal of hidden leftovers, and
 * the log lines of the cleanup launch. PostTest adds a loopback server that records each posted
 * body. With it the tests check the SOAP and servlet forms, answering a credentials challenge, the
 * Retry-After hold and the configured service namespace. Every test sets its registry values
 * before it makes a core.
 */
#include "pollingengine/core/engine_core.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/clock.h"
#include "platform/components.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/private_file.h"
#include "platform/registry.h"
#include "platform/testing/loopback_server.h"
#include "platform/testing/recording_log.h"
#include "platform/testing/registry_values.h"
#include "platform/testing/sandbox.h"
#include "pollingengine/core/engine_settings.h"
#include "pollingengine/core/run_interval.h"
#include "pollingengine/core/soap_envelope.h"

namespace orn::engine {
namespace {

namespace fs = std::filesystem;
using platform::Hive;
using platform::RegistryKey;
using platform::RegStatus;

// The line a core must log when system information is unavailable; the gatherer cases expect it
// exactly when available is false.
constexpr const char* kGathererMissingLine =
    "Invora failed to load! Local system information not used.\r\n";

using orn::testing::SetMachineString;

// Registers the gatherer by calling DllRegisterServer in the library from the test binary folder.
// Both the call and its returned result must succeed, and a failed ASSERT here ends only this
// helper, not the calling test.
void RegisterGatherer() {
  platform::ComResult result = platform::kFail;
  ASSERT_EQ(platform::CallLibraryEntry(orn::testing::BinDir() + "/libOrnInvo.so",
                                       "DllRegisterServer", &result),
            platform::ComponentStatus::Ok);
  ASSERT_EQ(result, platform::kOk);
}

// The read's status is not checked; callers compare only the returned text.
std::string ReadText(const std::string& path) {
  std::string bytes;
  platform::ReadWholeFile(path, &bytes);
  return bytes;
}

class EngineCoreTest : public ::testing::Test {
 protected:
  // Every core logs into the fixture's recording log, so checks on log_ see all that its cores
  // wrote.
  std::unique_ptr<EngineCore> MakeCore() { return std::make_unique<EngineCore>(&log_); }

  orn::testing::Sandbox sandbox_;
  orn::testing::RecordingLog<transfer::TransferLog> log_;
};

// With no settings at all, the data folder is the message folder plus a separator, and both
// subfolders get created. The response lands in the temp folder. No gatherer is registered, so
// system info is unavailable and the missing line is logged.
TEST_F(EngineCoreTest, PreparesFoldersAndPathsFromEmptySettings) {
  auto core = MakeCore();
  std::string data = platform::MessageFolderPath() + "/";
  EXPECT_EQ(core->data_folder(), data);
  EXPECT_TRUE(fs::is_directory(data + "profile"));
  EXPECT_TRUE(fs::is_directory(data + "logs"));
  EXPECT_EQ(core->profile_path(), data + "profile/profile.xml");
  EXPECT_EQ(core->id_list_path(), data + "profile/msghistory");
  EXPECT_EQ(core->response_path(), platform::GetFolder(platform::Folder::Temp) + "/velresponse.xml");
  EXPECT_EQ(core->settings().service_namespace, kDefaultServiceNamespace);
  EXPECT_FALSE(core->system_info().available);
  EXPECT_TRUE(log_.Contains(kGathererMissingLine));
}

// The prefix has no trailing separator, and the expected path is simply prefix +
// "velresponse.xml": the core adds none.
TEST_F(EngineCoreTest, WorkingDirectoryIsUsedAsAPrefixAsItStands) {
  std::string prefix = sandbox_.Path("work");
  SetMachineString(kMessagingKey, "WorkingDirectory", prefix);
  EXPECT_EQ(MakeCore()->response_path(), prefix + "velresponse.xml");
}

struct GathererCase {
  const char* name;
  const char* manufacturer;
  const char* type_model;
  const char* os_name;
  bool available;
  const char* expected_mtm;
  const char* expected_os;
};

// The gatherer answers from the machine key SOFTWARE\ORN\Invo, so each case writes that key and
// builds a fresh core with its own log. The first case shows the OS name losing its spaces and tab
// while the type model stays intact. The "orn" case shows the manufacturer comparison is
// case-sensitive.
TEST_F(EngineCoreTest, GathererFactsAreTakenOnlyFromTheExpectedManufacturer) {
  RegisterGatherer();
  const GathererCase cases[] = {
      {"declared deployment", "ORN", "2373KU9", "  Debian GNU/Linux 12\t", true, "2373KU9",
       "Debian GNU/Linux 12"},
      {"other manufacturer", "Other Corp", "2373KU9", "Debian", false, "", ""},
      {"manufacturer differs in case", "orn", "2373KU9", "Debian", false, "", ""},
  };
  for (const GathererCase& c : cases) {
    SetMachineString("SOFTWARE\\ORN\\Invo", "Manufacturer", c.manufacturer);
    SetMachineString("SOFTWARE\\ORN\\Invo", "MachineTypeModel", c.type_model);
    SetMachineString("SOFTWARE\\ORN\\Invo", "OSName", c.os_name);
    orn::testing::RecordingLog<transfer::TransferLog> log;
    EngineCore core(&log);
    EXPECT_EQ(core.system_info().available, c.available) << c.name;
    EXPECT_EQ(core.system_info().machine_type_model, c.expected_mtm) << c.name;
    EXPECT_EQ(core.system_info().os_name, c.expected_os) << c.name;
    EXPECT_EQ(log.Contains(kGathererMissingLine), !c.available) << c.name;
  }
}

// profile.xml holds an escaped "&amp;", and the request must carry the profile's os element inside
// interr with that entity as it stands. The copy velrequest.xml appears only after KeepGathered is
// set to 1, and it then equals the request byte for byte.
TEST_F(EngineCoreTest, GatherKeepsTheRequestAndWritesTheCopyWhenAsked) {
  std::string work = sandbox_.Path("work") + "/";
  fs::create_directories(work);
  SetMachineString(kMessagingKey, "WorkingDirectory", work);
  fs::create_directories(platform::MessageFolderPath() + "/profile");
  platform::WriteFileAtomically(platform::MessageFolderPath() + "/profile/profile.xml",
                                "<profile><os name=\"B&amp;C\"><mt>1234</mt></os></profile>");
  {
    auto core = MakeCore();
    core->UpdateProperties([](RequestProperties& p) { p.source = "Tendro"; });
    EXPECT_EQ(core->Gather(), kEngineSuccess);
    EXPECT_NE(core->request().find("<source>Tendro</source>"), std::string::npos);
    EXPECT_NE(core->request().find("<interr><os name=\"B&amp;C\"><mt>1234</mt></os></interr>"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(work + "velrequest.xml"));
  }
  SetMachineString(kMessagingKey, "KeepGathered", "1");
  auto core = MakeCore();
  EXPECT_EQ(core->Gather(), kEngineSuccess);
  EXPECT_EQ(ReadText(work + "velrequest.xml"), core->request());
}

TEST_F(EngineCoreTest, GatherSystemInfoThatIsNotDueBuildsNothing) {
  // A LastRun of the current local time lies within the default interval of 1380 minutes. Both
  // gathering and syncing are therefore not due, and no request is built.
  RegistryKey key = orn::testing::CreatedKey(Hive::CurrentUser, kUserMessagingKey);
  key.SetString("LastRun", FormatLastRun(platform::LocalNow()));
  auto core = MakeCore();
  EXPECT_EQ(core->Run(Operation::GatherSystemInfo), kEngineNotDue);
  EXPECT_EQ(core->request(), "");
  EXPECT_EQ(core->Run(Operation::SyncMessages), kEngineNotDue);
}

TEST_F(EngineCoreTest, DestructionRemovesTheResponseUnlessKept) {
  std::string work = sandbox_.Path("work") + "/";
  fs::create_directories(work);
  SetMachineString(kMessagingKey, "WorkingDirectory", work);
  platform::WriteFileAtomically(work + "velresponse.xml", "answer");
  // reset destroys the core at once. Without KeepResponse its destructor removes the response
  // file; with KeepResponse set to "1" the file stays.
  MakeCore().reset();
  EXPECT_FALSE(fs::exists(work + "velresponse.xml"));

  SetMachineString(kMessagingKey, "KeepResponse", "1");
  platform::WriteFileAtomically(work + "velresponse.xml", "answer");
  MakeCore().reset();
  EXPECT_TRUE(fs::exists(work + "velresponse.xml"));
}

// A cycle killed while it named a new file left it under a hidden name; the
// next processing step removes it from every folder it writes into.
TEST_F(EngineCoreTest, ProcessingRemovesTheHiddenLeftoversOfAKilledCycle) {
  const std::string work = sandbox_.Path("work") + "/";
  fs::create_directories(work);
  SetMachineString(kMessagingKey, "WorkingDirectory", work);
  auto core = MakeCore();
  // Hidden leftovers sit in the data folder, its profile subfolder and the working folder;
  // message.xml is an ordinary file beside them and must keep its content.
  const std::string leftovers[] = {core->data_folder() + ".big-1.xml.orn-k3j9x0aa",
                                   core->data_folder() + "profile/.msghistory.orn-0a1b2c3d",
                                   work + ".big.zip.orn-zz00zz00"};
  for (const std::string& path : leftovers) {
    ASSERT_TRUE(platform::AppendToFile(path, "part", platform::Flush::Skip).ok());
  }
  const std::string kept = core->data_folder() + "message.xml";
  ASSERT_TRUE(platform::WriteFileAtomically(kept, "<msg/>").ok());
  // The operation's result is not checked; the test only asserts what happens to the leftovers and
  // which lines are logged.
  core->Run(Operation::ProcessResponse);
  for (const std::string& path : leftovers) {
    EXPECT_FALSE(fs::exists(path)) << path;
    EXPECT_TRUE(log_.Contains("Removed a file left by an earlier cycle: " + path)) << path;
  }
  EXPECT_EQ(ReadText(kept), "<msg/>");
}

struct CleanupCase {
  const char* name;
  // Prepares the registry for the case, given the case's own sandbox root.
  std::function<void(const std::string& sandbox)> setup;
  // The last lines the core must have logged, in order, ending with the completion line.
  std::vector<std::string> expected_tail;
};

TEST_F(EngineCoreTest, CleanupLaunchLogsEveryOutcome) {
  const std::string path_key = kInstallPathKey;
  // The cases walk through the launch step by step: no install-path key, then the key without its
  // default value, then a folder without the program (logged with the number 2), then the test
  // binary folder, which holds the cleanup program.
  const CleanupCase cases[] = {
      {"no path key", [](const std::string&) {},
       {"\r\nLaunching cleanup application...",
        "Failed to launch cleanup application. Could not open messaging registry key.",
        "\r\n\r\nPolling complete!"}},
      {"path key without a value",
       [&](const std::string&) { SetMachineString(path_key, "Other", "x"); },
       {"\r\nLaunching cleanup application...",
        "Failed to launch cleanup application. Could not get path value.",
        "\r\n\r\nPolling complete!"}},
      {"no program in the folder",
       [&](const std::string& root) { SetMachineString(path_key, "", root + "/nothing-here"); },
       {"\r\nLaunching cleanup application...", "Failed to launch cleanup application: 2",
        "\r\n\r\nPolling complete!"}},
      {"the installed cleanup program",
       [&](const std::string&) { SetMachineString(path_key, "", orn::testing::BinDir()); },
       {"\r\nLaunching cleanup application...", "Successfully launched cleanup application.",
        "\r\n\r\nPolling complete!"}},
  };
  for (const CleanupCase& c : cases) {
    orn::testing::Sandbox sandbox;
    c.setup(sandbox.root());
    orn::testing::RecordingLog<transfer::TransferLog> log;
    // The core is built and destroyed at once, so the destructor's launch lines are the last in
    // the log.
    std::make_unique<EngineCore>(&log).reset();
    std::vector<std::string> lines = log.lines();
    ASSERT_GE(lines.size(), c.expected_tail.size()) << c.name;
    // Only the tail is compared, because construction logs lines of its own first; with three
    // expected lines, the tail begins three lines before the end.
    std::vector<std::string> tail(lines.end() - static_cast<long>(c.expected_tail.size()), lines.end());
    EXPECT_EQ(tail, c.expected_tail) << c.name;
  }
}

}  // namespace
}  // namespace orn::engine

namespace orn::engine {
namespace {

// A message server that keeps every body posted to it and answers "ok".
class PostTest : public EngineCoreTest {
 protected:
  // The /service route records each body under the mutex, because the server answers on its own
  // thread. It replies "answer N", where N is the number of bodies so far. The working folder and
  // server URL go into the registry before any core is made.
  void SetUp() override {
    server_.routes().Post("/service", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      bodies_.push_back(request.body);
      response.set_content("answer " + std::to_string(bodies_.size()), "text/xml");
    });
    server_.Start();
    work_ = sandbox_.Path("work") + "/";
    fs::create_directories(work_);
    SetMachineString(kMessagingKey, "WorkingDirectory", work_);
    SetMachineString(kMessagingKey, "ServerURL", server_.Url("/service"));
  }
  // Returns a copy taken under the lock, so the test never reads the vector while the server
  // thread appends to it.
  std::vector<std::string> bodies() {
    std::lock_guard lock(mutex_);
    return bodies_;
  }

  orn::testing::LoopbackServer server_;
  std::mutex mutex_;
  std::vector<std::string> bodies_;
  std::string work_;
};

// The customer "A&B" puts an ampersand into the request. Both posts must send the same envelope,
// and the second answer replaces the first in velsoapresponse.xml; velresponse.xml is never
// written.
TEST_F(PostTest, SoapPostsTheSameEnvelopeTwiceIntoTheSoapResponseFile) {
  auto core = MakeCore();
  core->UpdateProperties([](RequestProperties& p) { p.customer = "A&B"; });
  ASSERT_EQ(core->Gather(), kEngineSuccess);
  ASSERT_EQ(core->Post(), kEngineSuccess);
  ASSERT_EQ(core->Post(), kEngineSuccess);
  std::vector<std::string> sent = bodies();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], BuildSoapEnvelope(server_.Url("/service"), core->request(), kDefaultServiceNamespace));
  EXPECT_EQ(sent[1], sent[0]);
  EXPECT_EQ(core->response_path(), work_ + "velsoapresponse.xml");
  EXPECT_EQ(ReadText(work_ + "velsoapresponse.xml"), "answer 2");
  EXPECT_FALSE(fs::exists(work_ + "velresponse.xml"));
}

// set_use_servlet switches to the form body, so the configured namespace plays no part. The first
// post comes before any Gather, which is why its body ends right after "&xml=".
TEST_F(PostTest, ServletPostsTheFormBodyIntoTheResponseFile) {
  SetMachineString(kMessagingKey, "ServiceNamespace", "urn:unused");
  auto core = MakeCore();
  core->set_use_servlet(1);
  ASSERT_EQ(core->Post(), kEngineSuccess);  // before any gather: an empty request
  ASSERT_EQ(core->Gather(), kEngineSuccess);
  ASSERT_EQ(core->Post(), kEngineSuccess);
  std::vector<std::string> sent = bodies();
  ASSERT_EQ(sent.size(), 2u);
  std::string prefix = "method=MessageEnvelopes&path=" + server_.Url("/service") + "&xml=";
  EXPECT_EQ(sent[0], prefix);
  EXPECT_EQ(sent[1], prefix + core->request());
  EXPECT_EQ(ReadText(work_ + "velresponse.xml"), "answer 2");
}

// The /guarded route answers 401 with a Basic challenge until the expected Authorization header
// arrives. Success with "welcome" in the response file shows the core took login and password for
// the host from the private credentials file and sent the request again.
TEST_F(PostTest, ServerAskingForCredentialsIsAnsweredFromTheCredentialsFile) {
  server_.routes().Post("/guarded", [](const httplib::Request& request, httplib::Response& response) {
    if (request.get_header_value("Authorization") != "Basic cG9sbGVyOnMzY3JldA==") {  // poller:s3cret
      response.status = 401;
      response.set_header("WWW-Authenticate", "Basic realm=\"messages\"");
      return;
    }
    response.set_content("welcome", "text/xml");
  });
  std::string credentials = sandbox_.Path("credentials");
  ASSERT_TRUE(platform::WritePrivateFile(credentials, "machine 127.0.0.1 login poller password s3cret\n").ok());
  SetMachineString(kMessagingKey, "CredentialsFile", credentials);
  SetMachineString(kMessagingKey, "ServerURL", server_.Url("/guarded"));
  auto core = MakeCore();
  core->set_use_servlet(1);
  EXPECT_EQ(core->Post(), kEngineSuccess);
  EXPECT_EQ(ReadText(work_ + "velresponse.xml"), "welcome");
}

// The route answers 503 with a Retry-After of 120 seconds. MinInterval 0 keeps the interval check
// out of the way, so any hold that follows comes from the stored RetryAfter alone.
TEST_F(PostTest, ABusyServersRetryAfterHoldsEveryContactBackUntilItPasses) {
  server_.routes().Post("/busy", [this](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex_);
    bodies_.push_back(request.body);
    response.status = 503;
    response.set_header("Retry-After", "120");
  });
  SetMachineString(kMessagingKey, "ServerURL", server_.Url("/busy"));
  RegistryKey user = orn::testing::CreatedKey(Hive::CurrentUser, kUserMessagingKey);
  ASSERT_EQ(user.SetString("MinInterval", "0"), RegStatus::Ok);  // the interval itself holds nothing back
  auto core = MakeCore();
  EXPECT_EQ(core->Run(Operation::SyncMessages), kEngineBadHttpStatus);
  EXPECT_TRUE(log_.Contains("The server is busy and asks for no further attempt before "));
  std::string stored;
  ASSERT_EQ(user.ReadString(kRetryAfterValue, 256, &stored), RegStatus::Ok);
  std::optional<std::time_t> moment = ParseUtcMoment(stored);
  ASSERT_TRUE(moment) << stored;
  // The stored moment must lie about 120 seconds ahead, with 5 seconds allowed for the time the
  // cycle took.
  EXPECT_NEAR(static_cast<double>(*moment - platform::Now()), 120.0, 5.0);

  // Neither a scheduled cycle nor a post of its own reaches the server now.
  EXPECT_EQ(core->Run(Operation::SyncMessages), kEngineNotDue);
  EXPECT_EQ(core->Run(Operation::PostSystemInfo), kEngineNotDue);
  EXPECT_EQ(bodies().size(), 1u);
  EXPECT_TRUE(log_.Contains("The server asked for no further attempt before " + stored));

  // Once the moment has passed, the next cycle contacts the server again.
  const std::time_t later = *moment + 1;
  // A time source one second past the stored moment lets the check pass without waiting, and
  // clearing it restores the real clock. The server still answers 503, hence kEngineBadHttpStatus
  // and a second body.
  platform::SetTimeSource([later] { return later; });
  EXPECT_EQ(core->Run(Operation::PostSystemInfo), kEngineBadHttpStatus);
  platform::SetTimeSource({});
  EXPECT_EQ(bodies().size(), 2u);
}

TEST_F(PostTest, ConfiguredServiceNamespaceNamesTheCall) {
  SetMachineString(kMessagingKey, "ServiceNamespace", "urn:example:messages");
  auto core = MakeCore();
  // No Gather runs here, so the test checks only the namespace in the envelope.
  ASSERT_EQ(core->Post(), kEngineSuccess);
  ASSERT_EQ(bodies().size(), 1u);
  EXPECT_NE(bodies()[0].find(" xmlns:ns1=\"urn:example:messages\"><sPath"), std::string::npos);
}

}  // namespace
}  // namespace orn::engine
