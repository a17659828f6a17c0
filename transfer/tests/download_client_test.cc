#include "transfer/download_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/event.h"
#include "platform/registry.h"
#include "platform/testing/loopback_server.h"
#include "platform/testing/recording_log.h"
#include "platform/testing/registry_values.h"
#include "platform/testing/sandbox.h"
#include "platform/testing/silent_server.h"
#include "transfer/tests/counting_credentials.h"

namespace orn::transfer {
namespace {

namespace fs = std::filesystem;

using orn::testing::LoopbackServer;
using orn::testing::SilentServer;
using orn::testing::ReadTextFile;
using RecordingLog = orn::testing::RecordingLog<TransferLog>;

constexpr const char* kUser = "alice";
constexpr const char* kSecret = "s3cret-pw";

// Routes shared by the tests: answers with any status, echoes posts and
// request headers, asks for credentials, moves, and never answers.
void AddRoutes(LoopbackServer& server) {
  httplib::Server& routes = server.routes();
  routes.Get(R"(/status/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
    response.status = std::stoi(request.matches[1]);
    response.set_content("body-" + std::string(request.matches[1]), "text/plain");
  });
  routes.Post(R"(/status/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
    response.status = std::stoi(request.matches[1]);
    response.set_content("reply-" + std::string(request.matches[1]) + ":" + request.body, "text/plain");
  });
  routes.Get("/redirect", [](const httplib::Request&, httplib::Response& response) {
    response.status = 302;
    response.set_header("Location", "/target");
  });
  routes.Get("/target", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("the target", "text/plain");
  });
  routes.Get("/empty", [](const httplib::Request&, httplib::Response& response) { response.status = 200; });
  routes.Get("/headers", [](const httplib::Request& request, httplib::Response& response) {
    std::string seen;
    for (const auto& [name, value] : request.headers) seen += name + ": " + value + "\n";
    response.set_content(seen, "text/plain");
  });
  auto authenticated = [](const httplib::Request& request, httplib::Response& response) {
    // "alice:s3cret-pw" in Basic encoding.
    if (request.get_header_value("Authorization") == "Basic YWxpY2U6czNjcmV0LXB3") {
      response.set_content("welcome:" + request.body, "text/plain");
    } else {
      response.status = 401;
      response.set_header("WWW-Authenticate", "Basic realm=\"messages\"");
      response.set_content("who are you", "text/plain");
    }
  };
  routes.Get("/auth", authenticated);
  routes.Post("/auth", authenticated);
  routes.Post("/moved-absolute", [](const httplib::Request&, httplib::Response& response) {
    response.status = 301;
    response.set_header("Location", "https://messages.example/v2/servlet");
    response.set_content("moved", "text/plain");
  });
  routes.Post("/moved-relative", [](const httplib::Request&, httplib::Response& response) {
    response.status = 301;
    response.set_header("Location", "/v2/servlet");
    response.set_content("moved", "text/plain");
  });
  routes.Post("/moved-too-far", [](const httplib::Request&, httplib::Response& response) {
    response.status = 301;
    response.set_header("Location", "https://messages.example/" + std::string(2100, 'a'));
    response.set_content("moved", "text/plain");
  });
  routes.Get(R"(/sized/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
    response.set_content(std::string(std::stoul(request.matches[1]), 's'), "application/octet-stream");
  });
  routes.Post(R"(/sized/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
    response.set_content(std::string(std::stoul(request.matches[1]), 'p'), "text/xml");
  });
  routes.Get(R"(/unsized/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
    size_t size = std::stoul(request.matches[1]);
    response.set_chunked_content_provider("application/octet-stream",
                                          [size](size_t offset, httplib::DataSink& sink) {
                                            if (offset >= size) {
                                              sink.done();
                                              return true;
                                            }
                                            std::string piece(std::min<size_t>(size - offset, 300), 'u');
                                            return sink.write(piece.data(), piece.size());
                                          });
  });
  // Two bytes a second: never slow enough for the stall limit, never done.
  routes.Get("/trickle", [&server](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider("application/octet-stream", [&server](size_t, httplib::DataSink& sink) {
      return sink.write("ab", 2) && server.PauseUnlessStopping(std::chrono::seconds(1));
    });
  });
  routes.Get("/stalls", [&server](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(1000, "text/plain", [&server](size_t offset, size_t, httplib::DataSink& sink) {
      if (offset == 0) return sink.write("f", 1);
      server.HoldUntilShutdown();  // the rest never comes
      return false;
    });
  });
}

class DownloadClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AddRoutes(server_);
    server_.Start();
    output_ = sandbox_.Path("veltemp.html");
    client_.SetOutputFile(output_);
  }

  engine::EngineResult Download(const std::string& path) {
    client_.SetUrl(server_.Url(path));
    return client_.DownloadFile();
  }
  engine::EngineResult Post(const std::string& path, const std::string& body) {
    client_.SetUrl(server_.Url(path));
    return client_.PostData(body.data(), body.size());
  }
  std::vector<std::string> Lines() const { return log_.lines(); }
  std::string OpeningLine() const { return "Opening local file: " + output_; }

  orn::testing::Sandbox sandbox_;
  LoopbackServer server_;
  RecordingLog log_;
  DownloadClient client_{&log_};
  std::string output_;
};

struct StatusRow {
  int status;
  engine::EngineResult result;
  const char* status_line;  // nullptr: none
  bool stored;
};

TEST_F(DownloadClientTest, DownloadFollowsTheStatusTable) {
  const StatusRow rows[] = {
      {200, engine::kEngineSuccess, "URL located. Saving server response to file.", true},
      {301, engine::kEngineSuccess, "URL located. Saving server response to file.", true},
      {302, engine::kEngineSuccess, "URL located. Saving server response to file.", true},
      {404, engine::kEngineNotFound, "Error. File not found.", false},
      {500, engine::kEngineBadHttpStatus, "Internal server error reported.", false},
      {304, engine::kEngineBadHttpStatus, "Download failed. Status code: 304", false},
      {403, engine::kEngineBadHttpStatus, "Download failed. Status code: 403", false},
  };
  for (const StatusRow& row : rows) {
    SCOPED_TRACE(row.status);
    RecordingLog log;
    DownloadClient client(&log);
    client.SetOutputFile(output_);
    client.SetUrl(server_.Url("/status/" + std::to_string(row.status)));
    fs::remove(output_);

    EXPECT_EQ(client.DownloadFile(), row.result);
    std::vector<std::string> expected = {row.status_line};
    if (row.stored) expected.push_back(OpeningLine());
    EXPECT_EQ(log.lines(), expected);
    if (row.stored) {
      EXPECT_EQ(ReadTextFile(output_), "body-" + std::to_string(row.status));
    } else {
      EXPECT_FALSE(fs::exists(output_));
    }
  }
}

TEST_F(DownloadClientTest, PostFollowsTheStatusTable) {
  const StatusRow rows[] = {
      {200, engine::kEngineSuccess, "URL located. Saving response to file.", true},
      {302, engine::kEngineSuccess, "URL located. Saving response to file.", true},
      {500, engine::kEngineBadHttpStatus, nullptr, true},  // the body may describe the fault
      {404, engine::kEngineBadHttpStatus, "Internal server error reported.", false},
      {403, engine::kEngineBadHttpStatus, "Internal server error reported.", false},
  };
  for (const StatusRow& row : rows) {
    SCOPED_TRACE(row.status);
    RecordingLog log;
    DownloadClient client(&log);
    client.SetOutputFile(output_);
    std::string url = server_.Url("/status/" + std::to_string(row.status));
    client.SetUrl(url);
    fs::remove(output_);

    const std::string body = "<request id=\"1\"/>";
    EXPECT_EQ(client.PostData(body.data(), body.size()), row.result);
    std::vector<std::string> expected = {"Posting data to " + url};
    if (row.status_line) expected.push_back(row.status_line);
    if (row.stored) expected.push_back(OpeningLine());
    expected.push_back("Data posting complete. Returning: " + std::to_string(row.result));
    EXPECT_EQ(log.lines(), expected);
    if (row.stored) {
      EXPECT_EQ(ReadTextFile(output_), "reply-" + std::to_string(row.status) + ":" + body);
    } else {
      EXPECT_FALSE(fs::exists(output_));
    }
  }
}

TEST_F(DownloadClientTest, PostAnswered301StoresTheNewServerUrlAndTheBody) {
  platform::RegistryKey key = orn::testing::CreatedKey(platform::Hive::LocalMachine, "SOFTWARE\\ORN\\Messaging");
  struct {
    const char* path;
    std::string expected;
  } cases[] = {
      {"/moved-absolute", "https://messages.example/v2/servlet"},
      {"/moved-relative", server_.Url("/v2/servlet")},  // made absolute against the post's URL
      {"/moved-too-far", server_.Url("/v2/servlet")},   // over 2048 bytes: not read, not stored
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Post(c.path, "x"), engine::kEngineSuccess);
    EXPECT_EQ(ReadTextFile(output_), "moved");
    std::string stored;
    ASSERT_EQ(key.ReadString("ServerURL", 4096, &stored), platform::RegStatus::Ok);
    EXPECT_EQ(stored, c.expected);
  }
  EXPECT_TRUE(log_.Contains("URL located. Saving response to file."));
}

TEST_F(DownloadClientTest, PostAnswered301WithoutTheSettingsKeyStillSucceeds) {
  EXPECT_EQ(Post("/moved-absolute", "x"), engine::kEngineSuccess);
  EXPECT_EQ(ReadTextFile(output_), "moved");
  platform::RegistryKey key;
  EXPECT_NE(platform::RegistryKey::Open(platform::Hive::LocalMachine, "SOFTWARE\\ORN\\Messaging",
                                        platform::RegAccess::Read, &key),
            platform::RegStatus::Ok);
}

TEST_F(DownloadClientTest, DownloadFollowsARedirectToItsTarget) {
  EXPECT_EQ(Download("/redirect"), engine::kEngineSuccess);
  EXPECT_EQ(ReadTextFile(output_), "the target");
}

TEST_F(DownloadClientTest, EmptyBodyLeavesAnEmptyFile) {
  std::ofstream(output_) << "stale content";
  EXPECT_EQ(Download("/empty"), engine::kEngineSuccess);
  EXPECT_TRUE(fs::exists(output_));
  EXPECT_EQ(fs::file_size(output_), 0u);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"URL located. Saving server response to file.", OpeningLine()}));
}

TEST_F(DownloadClientTest, MissingUrlOrOutputIsRefusedBeforeAnythingHappens) {
  client_.SetUrl("");
  EXPECT_EQ(client_.DownloadFile(), engine::kEngineNoUrl);
  EXPECT_EQ(client_.PostData("x", 1), engine::kEngineNoUrl);
  client_.SetUrl(server_.Url("/status/200"));
  client_.SetOutputFile("");
  EXPECT_EQ(client_.DownloadFile(), engine::kEngineNoOutputFile);
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(server_.requests(), 0);
  EXPECT_FALSE(fs::exists(output_));
}

TEST_F(DownloadClientTest, RequestCarriesNoCacheAndTheHeaderTextOnce) {
  client_.SetRequestHeaders(
      "Content-Type: text/*\r\nUser-Agent: VELPOLLINGENGINE/1.0.0.4\r\nuser-agent: second\r\n"
      "Cache-Control: max-age=60\r\n");
  ASSERT_EQ(Download("/headers"), engine::kEngineSuccess);
  std::string seen = ReadTextFile(output_);
  EXPECT_NE(seen.find("User-Agent: VELPOLLINGENGINE/1.0.0.4\n"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("second"), std::string::npos) << seen;
  EXPECT_NE(seen.find("Cache-Control: no-cache\n"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("max-age"), std::string::npos) << seen;
  EXPECT_NE(seen.find("Pragma: no-cache\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("Content-Type: text/*\n"), std::string::npos) << seen;
}

TEST_F(DownloadClientTest, DefaultHeaderTextAndAgentName) {
  ASSERT_EQ(Download("/headers"), engine::kEngineSuccess);
  std::string seen = ReadTextFile(output_);
  EXPECT_NE(seen.find("Accept: text/*\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("User-Agent: VelDownloadClass\n"), std::string::npos) << seen;

  client_.SetRequestHeaders("Accept: text/*\r\n");
  ASSERT_EQ(Download("/headers"), engine::kEngineSuccess);
  EXPECT_NE(ReadTextFile(output_).find("User-Agent: QuennetAgent\n"), std::string::npos);
}

TEST_F(DownloadClientTest, MalformedHeaderLineIsLoggedAndSkipped) {
  client_.SetRequestHeaders("not a header\r\nX-Kept: yes\r\n");
  ASSERT_EQ(Download("/headers"), engine::kEngineSuccess);
  EXPECT_NE(ReadTextFile(output_).find("X-Kept: yes\n"), std::string::npos);
  ASSERT_FALSE(Lines().empty());
  EXPECT_EQ(Lines().front(), "An error has occurred in AddRequestHeaders: " + std::to_string(EINVAL) + "\n");
}

TEST_F(DownloadClientTest, FourthUnauthorizedAnswerEndsTheTransfer) {
  CountingCredentials wrong(kUser, "wrong");
  client_.SetCredentialsProvider(&wrong);
  EXPECT_EQ(Download("/auth"), engine::kEngineCredentialsExhausted);
  EXPECT_EQ(wrong.attempts, (std::vector<int>{1, 2, 3}));
  EXPECT_GE(server_.requests(), 4);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"The following error has occurred: 77001000."}));
  EXPECT_FALSE(fs::exists(output_));

  RecordingLog post_log;
  DownloadClient poster(&post_log);
  poster.SetOutputFile(output_);
  poster.SetUrl(server_.Url("/auth"));
  EXPECT_EQ(poster.PostData("x", 1), engine::kEngineCredentialsExhausted);  // without a provider: re-sent as it was
  EXPECT_EQ(post_log.lines(), (std::vector<std::string>{"Posting data to " + server_.Url("/auth"),
                                                        "Exception in PostData.",
                                                        "Data posting complete. Returning: 77001000"}));
}

TEST_F(DownloadClientTest, CredentialsAnswerTheChallenge) {
  CountingCredentials right(kUser, kSecret);
  client_.SetCredentialsProvider(&right);
  EXPECT_EQ(Post("/auth", "payload"), engine::kEngineSuccess);
  EXPECT_EQ(ReadTextFile(output_), "welcome:payload");  // the body is sent again with the credentials
  EXPECT_EQ(right.attempts, (std::vector<int>{1}));
  EXPECT_FALSE(log_.Contains(kSecret));
}

TEST_F(DownloadClientTest, PasswordInTheUrlIsNotLogged) {
  std::string url = "http://" + std::string(kUser) + ":" + kSecret + "@127.0.0.1:" + std::to_string(server_.port()) +
                    "/auth";
  client_.SetUrl(url);
  EXPECT_EQ(client_.PostData("p", 1), engine::kEngineSuccess);
  EXPECT_EQ(Lines().front(), "Posting data to http://alice:****@127.0.0.1:" + std::to_string(server_.port()) + "/auth");
  EXPECT_FALSE(log_.Contains(kSecret));
}

TEST_F(DownloadClientTest, ServerThatNeverAnswersTimesOut) {
  TransferSettings settings;
  settings.stall_timeout_seconds = 1;
  client_.SetSettings(settings);
  SilentServer silent;
  auto start = std::chrono::steady_clock::now();
  client_.SetUrl(silent.Url("/messages.zip"));
  EXPECT_EQ(client_.DownloadFile(), engine::kEngineInternetError);
  client_.SetUrl(silent.Url("/servlet"));
  EXPECT_EQ(client_.PostData("x", 1), engine::kEngineInternetError);
  EXPECT_EQ(silent.connections(), 2);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
  EXPECT_TRUE(log_.Contains("Timeout was reached"));
  EXPECT_EQ(Lines().back(), "Data posting complete. Returning: 70220011");
  EXPECT_FALSE(fs::exists(output_));
}

TEST_F(DownloadClientTest, TransferThatStopsMidBodyTimesOut) {
  TransferSettings settings;
  settings.stall_timeout_seconds = 1;
  client_.SetSettings(settings);
  EXPECT_EQ(Download("/stalls"), engine::kEngineInternetError);
  ASSERT_EQ(Lines().size(), 3u);
  EXPECT_EQ(Lines()[0], "URL located. Saving server response to file.");
  EXPECT_EQ(Lines()[1], OpeningLine());
  EXPECT_NE(Lines()[2].find("Timeout was reached"), std::string::npos) << Lines()[2];
  EXPECT_FALSE(fs::exists(output_));  // nothing of a body cut short is kept
}

// The stall limit ends a transfer within a second or so of its seconds,
// whether the server never answers or stops in the middle of the body; the
// log line names the limit.
TEST_F(DownloadClientTest, TheStallLimitEndsTheTransferInTime) {
  TransferSettings settings;
  settings.stall_timeout_seconds = 2;
  client_.SetSettings(settings);
  SilentServer silent;
  const struct {
    const char* what;
    std::string url;
  } cases[] = {
      {"no answer", silent.Url("/messages.zip")},
      {"a body that stops", server_.Url("/stalls")},
  };
  for (const auto& c : cases) {
    client_.SetUrl(c.url);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client_.DownloadFile(), engine::kEngineInternetError) << c.what;
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::seconds(2)) << c.what;
    EXPECT_LT(took, std::chrono::milliseconds(4000)) << c.what;  // within a second, with room for a busy machine
    EXPECT_NE(Lines().back().find("Less than 1 bytes/sec transferred the last 2 seconds"), std::string::npos)
        << Lines().back();
  }
}

TEST_F(DownloadClientTest, AnswersOverTheirLimitAreStoppedAndNothingOfThemIsKept) {
  TransferSettings settings;
  settings.max_response_bytes = 1000;
  settings.max_download_bytes = 2000;
  client_.SetSettings(settings);
  struct Case {
    const char* path;
    bool post;
    uint64_t limit_argument;  // of DownloadFile; 0: the settings'
    bool refused;
    const char* limit_text;
  } cases[] = {
      {"/sized/2000", false, 0, false, ""},
      {"/sized/2001", false, 0, true, "2000"},     // announced too large: refused before its body
      {"/unsized/2001", false, 0, true, "2000"},   // found too large while it arrives
      {"/unsized/65", false, 64, true, "64"},      // a signature's limit
      {"/sized/1000", true, 0, false, ""},
      {"/sized/1001", true, 0, true, "1000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    orn::testing::WriteTextFile(output_, "old content");
    RecordingLog log;
    DownloadClient client(&log);
    client.SetSettings(settings);
    client.SetOutputFile(output_);
    client.SetUrl(server_.Url(c.path));
    engine::EngineResult result = c.post ? client.PostData("x", 1) : client.DownloadFile(c.limit_argument);
    EXPECT_EQ(result, c.refused ? engine::kEngineBodySaveError : engine::kEngineSuccess);
    EXPECT_EQ(log.Contains("The answer is larger than the limit of " + std::string(c.limit_text) +
                           " bytes; nothing of it is kept."),
              c.refused);
    if (c.refused) {
      EXPECT_TRUE(log.Contains(c.post ? "Exception in PostData." : "The following error has occurred: 77001001."));
      EXPECT_EQ(ReadTextFile(output_), "old content");
    } else {
      EXPECT_NE(ReadTextFile(output_), "old content");
    }
  }
}

TEST_F(DownloadClientTest, SlowServerEndsAtTheDeadlineOfTheWholeTransfer) {
  TransferSettings settings;
  settings.transfer_timeout_seconds = 2;  // the stall limit (60 s) is never reached
  client_.SetSettings(settings);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Download("/trickle"), engine::kEngineInternetError);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_TRUE(log_.Contains("Timeout was reached"));
  EXPECT_FALSE(fs::exists(output_));
}

TEST_F(DownloadClientTest, AbortEventStopsARunningTransferAndEveryLaterOne) {
  platform::ManualResetEvent abort;
  client_.SetAbortEvent(&abort);
  std::thread shutdown([&abort] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    abort.Set();
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Download("/trickle"), engine::kEngineInternetError);
  shutdown.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  const char* stopped = "The transfer was stopped: the application is shutting down.";
  EXPECT_TRUE(log_.Contains(stopped));
  EXPECT_FALSE(fs::exists(output_));

  int requests = server_.requests();
  EXPECT_EQ(Post("/status/200", "x"), engine::kEngineInternetError);
  EXPECT_EQ(Lines().back(), "Data posting complete. Returning: 70220011");
  EXPECT_EQ(server_.requests(), requests);
}

TEST_F(DownloadClientTest, InternetErrorsAreLoggedWithTheirMessage) {
  const char* urls[] = {"http://127.0.0.1:1/nothing-listens", "ftp://127.0.0.1/file", "http://host.invalid/file"};
  for (const char* url : urls) {
    SCOPED_TRACE(url);
    RecordingLog log;
    DownloadClient client(&log);
    client.SetOutputFile(output_);
    client.SetUrl(url);
    EXPECT_EQ(client.DownloadFile(), engine::kEngineInternetError);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_FALSE(log.lines()[0].empty());
    EXPECT_LE(log.lines()[0].size(), 512u);
  }
  EXPECT_FALSE(fs::exists(output_));
}

TEST_F(DownloadClientTest, OutputFileThatCannotBeCreatedIsAFileError) {
  client_.SetOutputFile(sandbox_.Path("no-such-folder/veltemp.html"));
  EXPECT_EQ(Download("/status/200"), engine::kEngineDownloadFileError);
  EXPECT_EQ(Lines().back(), std::strerror(ENOENT));
  EXPECT_EQ(Post("/status/200", "x"), engine::kEnginePostFileError);
  EXPECT_EQ(Lines().back(), "Data posting complete. Returning: 70220012");
}

}  // namespace
}  // namespace orn::transfer
