/*
 * Tests HTTPS handling with certificates from two sandbox authorities. The "deployment" authority
 * is trusted through extra_authority_file; the "stranger" authority is never configured. Serve
 * starts a loopback HTTPS server that answers "secret body", and Download runs one DownloadClient
 * transfer and returns its engine result. The cases check that a valid certificate succeeds, that
 * each certificate fault fails with one log line and no stored file, that a missing authority file
 * fails, and that neither a redirect nor a moved ServerURL may step down from https.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/registry.h"
#include "platform/testing/loopback_server.h"
#include "platform/testing/recording_log.h"
#include "platform/testing/registry_values.h"
#include "platform/testing/sandbox.h"
#include "platform/testing/test_authority.h"
#include "transfer/download_client.h"
#include "transfer/solution_download_client.h"

namespace orn::transfer {
namespace {

namespace fs = std::filesystem;
using orn::testing::LoopbackServer;
using orn::testing::ReadTextFile;
using RecordingLog = orn::testing::RecordingLog<TransferLog>;
using orn::testing::ServerCertificate;
using orn::testing::TestAuthority;

class TlsTest : public ::testing::Test {
 protected:
  // The authorities use sandbox_.root(), so sandbox_ must stay declared before them; members are
  // built in declaration order.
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

  engine::EngineResult Download(const LoopbackServer& server, RecordingLog* log, bool trust_deployment = true) {
    DownloadClient client(log);
    TransferSettings settings;
    // Without trust_deployment, extra_authority_file stays empty, so the deployment authority is
    // unknown to the client.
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
  EXPECT_EQ(Download(*server, &log), engine::kEngineSuccess);
  EXPECT_EQ(ReadTextFile(output()), "secret body");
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
    EXPECT_EQ(Download(*server, &log, c.trust_deployment), engine::kEngineInternetError);
    // Each failed transfer must write exactly one non-empty log line.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_FALSE(log.lines()[0].empty());
    EXPECT_FALSE(fs::exists(output()));
  }
}

TEST_F(TlsTest, UnreadableAuthorityFileFailsTheTransfer) {
  auto server = Serve(authority_.Issue("valid", {"IP:127.0.0.1"}));
  DownloadClient client;
  TransferSettings settings;
  // A missing authority file fails the transfer rather than being ignored.
  settings.extra_authority_file = sandbox_.Path("missing-ca.pem");
  client.SetSettings(settings);
  client.SetUrl(server->Url("/file"));
  client.SetOutputFile(output());
  EXPECT_EQ(client.DownloadFile(), engine::kEngineInternetError);
  EXPECT_FALSE(fs::exists(output()));
}

TEST_F(TlsTest, SolutionProbeOfAnUntrustedServerAnswersTheSecureFailure) {
  auto server = Serve(stranger_.Issue("unknown-issuer", {"IP:127.0.0.1"}));
  SolutionDownloadClient client;
  client.SetUrl(server->Url("/file"));
  // An untrusted certificate yields this fixed internet error value rather than an HTTP status.
  EXPECT_EQ(client.GetFileStatus(), 12175);
}

// A package fetched from an https address must not arrive over plain http:
// a redirect that steps down is refused and nothing is stored; one that stays
// on https is followed.
TEST_F(TlsTest, RedirectsFromHttpsNeverStepDownToHttp) {
  LoopbackServer plain;
  plain.routes().Get("/file", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("body over plain http", "text/plain");
  });
  plain.Start();
  ServerCertificate certificate = authority_.Issue("redirecting", {"IP:127.0.0.1"});
  auto secure = std::make_unique<LoopbackServer>(certificate.certificate_file, certificate.key_file);
  // The routes capture plain and secure by reference, so both must outlive the server.
  secure->routes().Get("/down", [&](const httplib::Request&, httplib::Response& response) {
    response.set_redirect(plain.Url("/file"), 302);
  });
  secure->routes().Get("/across", [&](const httplib::Request&, httplib::Response& response) {
    response.set_redirect(secure->Url("/file"), 302);
  });
  secure->routes().Get("/file", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("secret body", "text/plain");
  });
  secure->Start();

  auto fetch = [&](const std::string& path) {
    RecordingLog log;
    DownloadClient client(&log);
    TransferSettings settings;
    settings.extra_authority_file = authority_.certificate_file();
    client.SetSettings(settings);
    client.SetUrl(secure->Url(path));
    client.SetOutputFile(output());
    return client.DownloadFile();
  };
  EXPECT_EQ(fetch("/down"), engine::kEngineInternetError);
  EXPECT_FALSE(fs::exists(output()));
  // No request reached the plain server, so the step-down was refused before any connection to it.
  EXPECT_EQ(plain.requests(), 0);
  EXPECT_EQ(fetch("/across"), engine::kEngineSuccess);
  EXPECT_EQ(ReadTextFile(output()), "secret body");
}

// The same rule for the server's address: a post to an https address
// answered 301 with a plain http Location keeps the stored https address (and
// says so); a move that stays on https is stored.
TEST_F(TlsTest, MovedServerAddressNeverStepsDownToHttp) {
  // The key is created so that the client can read and rewrite ServerURL. Each case sets ServerURL
  // to its own address first.
  platform::RegistryKey key = orn::testing::CreatedKey(platform::Hive::LocalMachine, "SOFTWARE\\ORN\\Messaging");
  ServerCertificate certificate = authority_.Issue("moving", {"IP:127.0.0.1"});
  LoopbackServer secure(certificate.certificate_file, certificate.key_file);
  // The Location is whatever follows /moved/, so each case chooses its own target.
  secure.routes().Post(R"(/moved/(.*))", [](const httplib::Request& request, httplib::Response& response) {
    response.status = 301;
    response.set_header("Location", std::string(request.matches[1]));
    response.set_content("moved", "text/plain");
  });
  secure.Start();
  struct Case {
    std::string location;
    bool stored;
  } cases[] = {
      {"http://messages.example/servlet", false},
      {"HTTP://messages.example/servlet", false},
      {"ftp://messages.example/servlet", false},
      {"https://messages.example/v2", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    const std::string url = secure.Url("/moved/" + c.location);
    key.SetString("ServerURL", url);
    RecordingLog log;
    DownloadClient client(&log);
    TransferSettings settings;
    settings.extra_authority_file = authority_.certificate_file();
    client.SetSettings(settings);
    client.SetUrl(url);
    client.SetOutputFile(output());
    // The post itself succeeds even when the new address is not stored.
    EXPECT_EQ(client.PostData("x", 1), engine::kEngineSuccess);
    std::string stored;
    ASSERT_EQ(key.ReadString("ServerURL", 4096, &stored), platform::RegStatus::Ok);
    // An https Location replaces ServerURL; otherwise ServerURL keeps the address that was posted
    // to.
    EXPECT_EQ(stored, c.stored ? c.location : url);
    EXPECT_EQ(log.Contains("which is not an https address; ServerURL keeps its https address."), !c.stored);
  }
}

}  // namespace
}  // namespace orn::transfer
