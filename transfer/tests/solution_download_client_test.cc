/*
 * Tests SolutionDownloadClient against a loopback server. The route /status/N answers status N
 * with the body "body-N", and /locked always answers 401 with a Basic challenge. DownloadFile must
 * store the body only for the success and redirect rows. GetFileStatus must return the status, or
 * an internet error value, without writing a file. A 401 is retried with credentials three times,
 * and a stalled request is sent again three times.
 */
#include "transfer/solution_download_client.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/testing/loopback_server.h"
#include "platform/testing/recording_log.h"
#include "platform/testing/sandbox.h"
#include "platform/testing/silent_server.h"
#include "transfer/internet_error.h"
#include "transfer/tests/counting_credentials.h"

namespace orn::transfer {
namespace {

namespace fs = std::filesystem;

using orn::testing::LoopbackServer;
using orn::testing::SilentServer;
using orn::testing::ReadTextFile;

class SolutionDownloadClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    httplib::Server& routes = server_.routes();
    auto with_status = [](const httplib::Request& request, httplib::Response& response) {
      response.status = std::stoi(request.matches[1]);
      response.set_content("body-" + std::string(request.matches[1]), "application/octet-stream");
    };
    routes.Get(R"(/status/(\d+))", with_status);
    auto locked = [](const httplib::Request&, httplib::Response& response) {
      response.status = 401;
      response.set_header("WWW-Authenticate", "Basic realm=\"library\"");
    };
    routes.Get("/locked", locked);
    server_.Start();
    // The output path is set once; every test writes to and checks this same file.
    output_ = sandbox_.Path("SOLN0024.cab");
    client_.SetOutputFile(output_);
  }

  orn::testing::Sandbox sandbox_;
  LoopbackServer server_;
  SolutionDownloadClient client_;
  std::string output_;
};

TEST_F(SolutionDownloadClientTest, DownloadAnswersWhetherTheBodyWasStored) {
  struct {
    int status;
    bool stored;
  } rows[] = {{200, true}, {301, true}, {302, true}, {404, false}, {500, false}, {403, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.status);
    // Removing the output first lets the exists check reflect only this row.
    fs::remove(output_);
    client_.SetUrl(server_.Url("/status/" + std::to_string(row.status)));
    EXPECT_EQ(client_.DownloadFile(), row.stored);
    EXPECT_EQ(fs::exists(output_), row.stored);
    if (row.stored) {
      EXPECT_EQ(ReadTextFile(output_), "body-" + std::to_string(row.status));
    }
  }
  // An empty URL fails without storing anything.
  client_.SetUrl("");
  EXPECT_FALSE(client_.DownloadFile());
}

TEST_F(SolutionDownloadClientTest, FileStatusAnswersTheStatusAndStoresNothing) {
  for (int status : {200, 404, 500}) {
    SCOPED_TRACE(status);
    client_.SetUrl(server_.Url("/status/" + std::to_string(status)));
    EXPECT_EQ(client_.GetFileStatus(), status);
  }
  EXPECT_FALSE(fs::exists(output_));
}

TEST_F(SolutionDownloadClientTest, FourthUnauthorizedAnswerIsReturnedAsTheStatus) {
  CountingCredentials credentials("bob", "pw");
  client_.SetCredentialsProvider(&credentials);
  client_.SetUrl(server_.Url("/locked"));
  EXPECT_EQ(client_.GetFileStatus(), 401);
  // Credentials are asked for on attempts 1, 2 and 3. The fourth 401 is then returned as the
  // status, and the download fails.
  EXPECT_EQ(credentials.attempts, (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(client_.DownloadFile());
}

TEST_F(SolutionDownloadClientTest, TimeOutsAreSentAgainThreeTimes) {
  TransferSettings settings;
  // A one-second stall limit keeps the test short. The silent server accepts connections but never
  // answers.
  settings.stall_timeout_seconds = 1;
  client_.SetSettings(settings);
  SilentServer silent;
  client_.SetUrl(silent.Url("/SOLN0024.cab"));
  EXPECT_EQ(client_.GetFileStatus(), kInternetTimeout);
  // Four connections are the first request plus three re-sends.
  EXPECT_EQ(silent.connections(), 4);
}

TEST_F(SolutionDownloadClientTest, InternetErrorsAnswerTheirValue) {
  // Names under .invalid never resolve, and nothing listens on port 1 of the loopback address.
  client_.SetUrl("http://library.invalid/SOLN0024.cab");
  EXPECT_EQ(client_.GetFileStatus(), kInternetNameNotResolved);
  client_.SetUrl("http://127.0.0.1:1/SOLN0024.cab");
  EXPECT_EQ(client_.GetFileStatus(), kInternetCannotConnect);
  client_.SetUrl("file:///etc/passwd");
  EXPECT_EQ(client_.GetFileStatus(), kInternetUnrecognizedScheme);
}

}  // namespace
}  // namespace orn::transfer
