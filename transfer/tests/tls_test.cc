#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/testing/sandbox.h"
#include "transfer/download_client.h"
#include "transfer/solution_download_client.h"
#include "transfer/tests/support/loopback_server.h"
#include "transfer/tests/support/recording_log.h"
#include "transfer/tests/support/test_authority.h"

namespace orn::transfer {
namespace {

namespace fs = std::filesystem;
using testing::LoopbackServer;
using testing::ReadFileText;
using testing::RecordingLog;
using testing::ServerCertificate;
using testing::TestAuthority;

class TlsTest : public ::testing::Test {
 protected:
  TlsTest() : authority_(sandbox_.root(), "deployment"), stranger_(sandbox_.root(), "stranger") {}

  // Serves "secret body" over HTTPS with the certificate.
  std::unique_ptr<LoopbackServer> Serve(const ServerCertificate& certificate) {
    auto server = std::make_unique<LoopbackServer>(certificate.certificate_file, certificate.key_file);
    server->routes().Get("/file", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("secret body", "text/plain");
    });
    server->Start();
    return server;
  }

  EngineResult Download(const LoopbackServer& server, RecordingLog* log, bool trust_deployment = true) {
    DownloadClient client(log);
    TransferSettings settings;
    if (trust_deployment) settings.extra_authority_file = authority_.certificate_file();
    client.SetSettings(settings);
    client.SetUrl(server.Url("/file"));
    client.SetOutputFile(output());
    return client.DownloadFile();
  }
  std::string output() const { return sandbox_.Path("package.zip"); }

  orn::testing::Sandbox sandbox_;
  TestAuthority authority_;
  TestAuthority stranger_;
};

TEST_F(TlsTest, ValidCertificateOfTheTrustedAuthority) {
  auto server = Serve(authority_.Issue("valid", {"IP:127.0.0.1", "DNS:localhost"}));
  RecordingLog log;
  EXPECT_EQ(Download(*server, &log), kEngineSuccess);
  EXPECT_EQ(ReadFileText(output()), "secret body");
}

TEST_F(TlsTest, CertificateProblemsAreInternetErrorsAndStoreNothing) {
  struct Case {
    const char* name;
    ServerCertificate certificate;
    bool trust_deployment;
  } cases[] = {
      {"wrong name", authority_.Issue("wrong-name", {"DNS:messages.example"}), true},
      {"expired", authority_.Issue("expired", {"IP:127.0.0.1"}, -10 * 86400, -86400), true},
      {"not yet valid", authority_.Issue("future", {"IP:127.0.0.1"}, 86400, 10 * 86400), true},
      {"unknown issuer", stranger_.Issue("unknown-issuer", {"IP:127.0.0.1"}), true},
      {"authority not configured", authority_.Issue("unconfigured", {"IP:127.0.0.1"}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto server = Serve(c.certificate);
    RecordingLog log;
    EXPECT_EQ(Download(*server, &log, c.trust_deployment), kEngineInternetError);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_FALSE(log.lines()[0].empty());
    EXPECT_FALSE(fs::exists(output()));
  }
}

TEST_F(TlsTest, UnreadableAuthorityFileFailsTheTransfer) {
  auto server = Serve(authority_.Issue("valid", {"IP:127.0.0.1"}));
  DownloadClient client;
  TransferSettings settings;
  settings.extra_authority_file = sandbox_.Path("missing-ca.pem");
  client.SetSettings(settings);
  client.SetUrl(server->Url("/file"));
  client.SetOutputFile(output());
  EXPECT_EQ(client.DownloadFile(), kEngineInternetError);
  EXPECT_FALSE(fs::exists(output()));
}

TEST_F(TlsTest, SolutionProbeOfAnUntrustedServerAnswersTheSecureFailure) {
  auto server = Serve(stranger_.Issue("unknown-issuer", {"IP:127.0.0.1"}));
  SolutionDownloadClient client;
  client.SetUrl(server->Url("/file"));
  EXPECT_EQ(client.GetFileStatus(), 12175);
}

}  // namespace
}  // namespace orn::transfer
