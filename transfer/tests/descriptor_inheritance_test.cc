// A program started during a transfer, by a launcher that closes nothing,
// inherits neither the connection nor the body's file.
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/inherited_descriptors.h"
#include "platform/testing/recording_log.h"
#include "platform/testing/sandbox.h"
#include "platform/testing/silent_server.h"
#include "transfer/body_file.h"
#include "transfer/download_client.h"

namespace orn::transfer {
namespace {

bool IsNetworkSocket(const std::string& line) { return line.size() > 5 && line.substr(line.size() - 5) == " inet"; }

TEST(TransferDescriptorInheritance, BodyFileIsNotInherited) {
  orn::testing::Sandbox sandbox;
  const std::vector<std::string> before = orn::testing::DescriptorsAStartedProgramInherits();
  BodyFile body(sandbox.Path("body.bin"), nullptr);
  ASSERT_TRUE(body.Append("first bytes"));
  EXPECT_EQ(orn::testing::DescriptorsAStartedProgramInherits(), before);
  EXPECT_TRUE(body.Finish());
}

// libcurl's own wake-up socket pair is made by the library without the flag;
// what the client controls is the connection to the server.
TEST(TransferDescriptorInheritance, ConnectionIsNotInherited) {
  orn::testing::Sandbox sandbox;
  testing::SilentServer silent;
  orn::testing::RecordingLog<TransferLog> log;
  DownloadClient client(&log);
  TransferSettings settings;
  settings.stall_timeout_seconds = 3;
  client.SetSettings(settings);
  client.SetOutputFile(sandbox.Path("veltemp.html"));
  client.SetUrl(silent.Url("/messages.zip"));
  std::thread transfer([&] { client.DownloadFile(); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (silent.connections() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(silent.connections(), 1);
  const std::vector<std::string> inherited = orn::testing::DescriptorsAStartedProgramInherits();
  transfer.join();
  EXPECT_EQ(std::count_if(inherited.begin(), inherited.end(), IsNetworkSocket), 0) << ::testing::PrintToString(inherited);
}

}  // namespace
}  // namespace orn::transfer
