#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/components.h"
#include "platform/registry.h"
#include "platform/testing/built_program.h"
#include "platform/testing/sandbox.h"
#include "transfer/tests/support/loopback_server.h"

namespace orn {
namespace {

namespace fs = std::filesystem;

using Outcome = testing::ProgramOutcome;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class VelpollTest : public ::testing::Test {
 protected:
  Outcome Run(const std::string& program, const std::string& arguments) {
    Outcome outcome = testing::RunBuiltProgram(program, arguments, sandbox_.Path("out.txt"));
    EXPECT_NE(outcome.status, -1) << program << " " << arguments;
    return outcome;
  }
  void SetMachineString(const std::string& path, const std::string& name, const std::string& value) {
    platform::RegistryKey key;
    ASSERT_EQ(platform::RegistryKey::Create(platform::Hive::LocalMachine, path, &key), platform::RegStatus::Ok);
    ASSERT_EQ(key.SetString(name, value), platform::RegStatus::Ok);
  }
  // The engine registered, the gatherer declared by the deployment, the
  // cleanup program installed beside velpoll, and a working directory.
  void Install() {
    ASSERT_EQ(Run("velpoll", "register").status, 0);
    platform::ComResult result = platform::kFail;
    ASSERT_EQ(platform::CallLibraryEntry(testing::BinDir() + "/libOrnInvo.so", "DllRegisterServer", &result),
              platform::ComponentStatus::Ok);
    SetMachineString("SOFTWARE\\ORN\\Invo", "Manufacturer", "ORN");
    SetMachineString("SOFTWARE\\ORN\\Invo", "MachineTypeModel", "2373KU9");
    SetMachineString("SOFTWARE\\ORN\\Invo", "OSName", "Debian GNU/Linux 12");
    SetMachineString("Software\\ORN\\Messaging\\Path", "", testing::BinDir());
    work_ = sandbox_.Path("work") + "/";
    fs::create_directories(work_);
    SetMachineString("SOFTWARE\\ORN\\Messaging", "WorkingDirectory", work_);
  }

  testing::Sandbox sandbox_;
  std::string work_;
};

TEST_F(VelpollTest, HelpAndWrongCommandLines) {
  Outcome help = Run("velpoll", "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("Usage:"), std::string::npos);
  EXPECT_NE(help.output.find("Exit status:"), std::string::npos);
  EXPECT_EQ(Run("velpoll", "").status, 64);
  EXPECT_EQ(Run("velpoll", "fetch").status, 64);
  EXPECT_EQ(Run("velpoll", "sync --priority high").status, 64);
  Outcome unregistered = Run("velpoll", "sync");
  EXPECT_EQ(unregistered.status, 4);
  EXPECT_NE(unregistered.output.find("velpoll register"), std::string::npos);
}

TEST_F(VelpollTest, GatherWritesTheRequestCopyThatTheCleanupKeeps) {
  Install();
  SetMachineString("SOFTWARE\\ORN\\Messaging", "KeepGathered", "1");
  SetMachineString("SOFTWARE\\ORN\\Messaging", "LangCode", "de");
  Outcome gather = Run("velpoll", "gather --source Tendro --priority 3 --customer C1 --oslangtype 3");
  EXPECT_EQ(gather.status, 0) << gather.output;
  EXPECT_EQ(gather.output, "OnGatherComplete 70220000\n");
  EXPECT_EQ(ReadText(work_ + "velrequest.xml"),
            "<data><customer>C1</customer><priority>3</priority><source>Tendro</source><category></category>"
            "<language>DE</language><interr><os name=\"Debian GNU/Linux 12\"><mt>2373</mt></os></interr></data>");

  // Without KeepGathered the cleanup program removes the copy, and only it.
  SetMachineString("SOFTWARE\\ORN\\Messaging", "KeepGathered", "0");
  std::ofstream(work_ + "other.txt") << "stays";
  Outcome cleanup = Run("velcu", "--verbose");
  EXPECT_EQ(cleanup.status, 0) << cleanup.output;
  EXPECT_FALSE(fs::exists(work_ + "velrequest.xml"));
  EXPECT_TRUE(fs::exists(work_ + "other.txt"));
  EXPECT_EQ(Run("velcu", "").status, 0);  // nothing left to do
}

TEST_F(VelpollTest, ExitStatusFollowsTheCompletionCode) {
  Install();
  Outcome failed = Run("velpoll", "sync --bypass");  // no server URL
  EXPECT_EQ(failed.status, 1) << failed.output;
  EXPECT_EQ(failed.output, "OnPollingComplete 70220019\n");
  Outcome not_due = Run("velpoll", "sync");
  EXPECT_EQ(not_due.status, 2) << not_due.output;
  EXPECT_EQ(not_due.output, "OnPollingComplete 70220021\n");
  Outcome info = Run("velpoll", "info");
  EXPECT_EQ(info.output, "MTM 2373KU9\nOSName Debian GNU/Linux 12\n");
}

// A server that answers the post at two bytes a second (never slow enough
// for the stall limit): --timeout ends velpoll with its status 3, because
// releasing the control stops the transfer it is waiting in.
TEST_F(VelpollTest, TimeoutEndsTheProcessWhileATransferCrawls) {
  Install();
  transfer::testing::LoopbackServer server;
  server.routes().Post("/servlet", [&server](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider("text/xml", [&server](size_t, httplib::DataSink& sink) {
      return sink.write("  ", 2) && server.PauseUnlessStopping(std::chrono::seconds(1));
    });
  });
  server.Start();
  SetMachineString("SOFTWARE\\ORN\\Messaging", "ServerURL", server.Url("/servlet"));
  auto start = std::chrono::steady_clock::now();
  Outcome timed_out = Run("velpoll", "--timeout 2 --servlet sync");
  EXPECT_EQ(timed_out.status, 3) << timed_out.output;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_NE(timed_out.output.find("no completion within 2 seconds"), std::string::npos) << timed_out.output;
}

}  // namespace
}  // namespace orn
