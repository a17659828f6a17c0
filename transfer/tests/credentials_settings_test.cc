#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/registry.h"
#include "platform/testing/loopback_server.h"
#include "platform/testing/recording_log.h"
#include "platform/testing/registry_values.h"
#include "platform/testing/sandbox.h"
#include "transfer/download_client.h"
#include "transfer/netrc_credentials.h"
#include "transfer/transfer_settings.h"

namespace orn::transfer {
namespace {

namespace fs = std::filesystem;
using orn::testing::LoopbackServer;
using orn::testing::ReadTextFile;
using RecordingLog = orn::testing::RecordingLog<TransferLog>;

class NetrcTest : public ::testing::Test {
 protected:
  std::string WriteNetrc(const std::string& text, fs::perms perms) {
    std::string path = sandbox_.Path("netrc");
    std::ofstream(path) << text;
    fs::permissions(path, perms);
    return path;
  }
  orn::testing::Sandbox sandbox_;
};

TEST_F(NetrcTest, PicksTheHostsEntryOrTheDefault) {
  std::string path = WriteNetrc(
      "machine other.example login nobody password nothing\n"
      "machine messages.example\n  login alice\n  password s3cret\n"
      "macdef init\nmachine messages.example login macro password macro\n\n"
      "default login guest password anonymous\n",
      fs::perms::owner_read | fs::perms::owner_write);
  NetrcCredentialsProvider provider(path);
  struct {
    const char* url;
    const char* user;
    const char* password;
  } cases[] = {
      {"https://messages.example/servlet", "alice", "s3cret"},
      {"http://unknown.example/x", "guest", "anonymous"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    std::string user, password;
    ASSERT_TRUE(provider.GetCredentials(c.url, 1, &user, &password));
    EXPECT_EQ(user, c.user);
    EXPECT_EQ(password, c.password);
  }
}

TEST_F(NetrcTest, NoEntryOrNoFileOffersNothing) {
  std::string path = WriteNetrc("machine other.example login a password b\n", fs::perms::owner_read);
  std::string user, password;
  EXPECT_FALSE(NetrcCredentialsProvider(path).GetCredentials("http://messages.example/", 1, &user, &password));
  EXPECT_FALSE(NetrcCredentialsProvider("").GetCredentials("http://messages.example/", 1, &user, &password));
  EXPECT_FALSE(NetrcCredentialsProvider(sandbox_.Path("missing")).GetCredentials("http://a/", 1, &user, &password));
}

TEST_F(NetrcTest, FileReadableByOthersIsRefusedWithoutShowingTheSecret) {
  for (fs::perms extra : {fs::perms::others_read, fs::perms::group_read}) {
    std::string path = WriteNetrc("default login alice password s3cret\n", fs::perms::owner_read | extra);
    RecordingLog log;
    NetrcCredentialsProvider provider(path, &log);
    std::string user, password;
    EXPECT_FALSE(provider.GetCredentials("http://messages.example/", 1, &user, &password));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "Credentials file not used: " + path + ": readable by other users");
    EXPECT_FALSE(log.Contains("s3cret"));
  }
}

TEST(TransferSettingsTest, ReadsTheMachineSettingsWithDefaults) {
  orn::testing::Sandbox sandbox;
  TransferSettings defaults;
  TransferSettings none = ReadTransferSettings();  // no settings key at all
  EXPECT_EQ(none.connect_timeout_seconds, defaults.connect_timeout_seconds);
  EXPECT_EQ(none.stall_timeout_seconds, defaults.stall_timeout_seconds);

  platform::RegistryKey key = orn::testing::CreatedKey(platform::Hive::LocalMachine, "SOFTWARE\\ORN\\Messaging");
  key.SetString("ConnectTimeout", "5");
  key.SetString("StallTimeout", "abc");
  key.SetString("TrustedAuthorityFile", "/etc/orn/ca.pem");
  key.SetString("CredentialsFile", "/etc/orn/netrc");
  TransferSettings read = ReadTransferSettings();
  EXPECT_EQ(read.connect_timeout_seconds, 5);
  EXPECT_EQ(read.stall_timeout_seconds, defaults.stall_timeout_seconds);
  EXPECT_EQ(read.extra_authority_file, "/etc/orn/ca.pem");
  EXPECT_EQ(read.credentials_file, "/etc/orn/netrc");

  for (const char* bad : {"0", "-3", "12s", "", "999999"}) {
    key.SetString("StallTimeout", bad);
    EXPECT_EQ(ReadTransferSettings().stall_timeout_seconds, defaults.stall_timeout_seconds) << bad;
  }
}

TEST(TransferSettingsTest, DeadlineAndSizeLimitsAreSettings) {
  orn::testing::Sandbox sandbox;
  TransferSettings defaults;
  EXPECT_EQ(defaults.transfer_timeout_seconds, 900);
  EXPECT_EQ(defaults.max_response_bytes, uint64_t{32} << 20);
  EXPECT_EQ(defaults.max_download_bytes, uint64_t{512} << 20);
  EXPECT_EQ(defaults.max_signature_bytes, uint64_t{64} << 10);
  platform::RegistryKey key = orn::testing::CreatedKey(platform::Hive::LocalMachine, "SOFTWARE\\ORN\\Messaging");
  struct Case {
    const char* value;
    const char* text;
    uint64_t TransferSettings::*bytes;  // null: the deadline
    uint64_t expected;
  } cases[] = {
      {"TransferTimeout", "120", nullptr, 120},
      {"TransferTimeout", "0", nullptr, 900},
      {"MaxResponseBytes", "1000", &TransferSettings::max_response_bytes, 1000},
      {"MaxResponseBytes", "-1", &TransferSettings::max_response_bytes, defaults.max_response_bytes},
      {"MaxDownloadBytes", "5000000000", &TransferSettings::max_download_bytes, 5000000000},
      {"MaxDownloadBytes", "lots", &TransferSettings::max_download_bytes, defaults.max_download_bytes},
      {"MaxSignatureBytes", "64", &TransferSettings::max_signature_bytes, 64},
      {"MaxSignatureBytes", "0", &TransferSettings::max_signature_bytes, defaults.max_signature_bytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.value) + "=" + c.text);
    key.SetString(c.value, c.text);
    TransferSettings read = ReadTransferSettings();
    uint64_t got = c.bytes ? read.*c.bytes : static_cast<uint64_t>(read.transfer_timeout_seconds);
    EXPECT_EQ(got, c.expected);
  }
}

TEST(ProxyTest, TransfersGoThroughTheProxyOfTheEnvironment) {
  orn::testing::Sandbox sandbox;
  LoopbackServer proxy;
  std::string seen_target;
  proxy.routes().Get(".*", [&seen_target](const httplib::Request& request, httplib::Response& response) {
    seen_target = request.target;
    response.set_content("via proxy", "text/plain");
  });
  proxy.Start();
  setenv("http_proxy", proxy.Url("").c_str(), 1);
  unsetenv("no_proxy");
  unsetenv("NO_PROXY");

  DownloadClient client;
  client.SetUrl("http://messages.example/packages/m1.zip");
  client.SetOutputFile(sandbox.Path("m1.zip"));
  EXPECT_EQ(client.DownloadFile(), engine::kEngineSuccess);
  unsetenv("http_proxy");
  EXPECT_EQ(seen_target, "http://messages.example/packages/m1.zip");
  EXPECT_EQ(ReadTextFile(sandbox.Path("m1.zip")), "via proxy");
}

}  // namespace
}  // namespace orn::transfer
