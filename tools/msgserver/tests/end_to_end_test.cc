// A whole synchronisation: msgserver on loopback with a signed package, the
// engine driven by velpoll, the message document landing in the Message
// Center's message folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "msgdesk/store/message_store.h"
#include "platform/components.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/testing/built_program.h"
#include "platform/testing/registry_values.h"
#include "platform/testing/running_server.h"
#include "platform/testing/sandbox.h"
#include "transfer/package_signature.h"

namespace orn {
namespace {
namespace fs = std::filesystem;

using Outcome = orn::testing::ProgramOutcome;

class EndToEndTest : public ::testing::Test {
 protected:
  Outcome Velpoll(const std::string& arguments) {
    return orn::testing::RunBuiltProgram("velpoll", arguments, sandbox_.Path("velpoll.txt"));
  }
  std::string EngineLog() const {
    std::string text;
    platform::ReadWholeFile(platform::MessageFolderPath() + "/logs/lf000.log", &text);
    return text;
  }

  orn::testing::Sandbox sandbox_;
};

TEST_F(EndToEndTest, SyncInstallsTheMessageOnceAndKeepsTheInterval) {
  // The publisher's catalogue and key; the server signs what it builds.
  std::string error;
  ASSERT_TRUE(transfer::GenerateKeyPair(sandbox_.Path("k.pem"), sandbox_.Path("k.pub"), &error));
  std::string catalogue = sandbox_.Path("catalogue");
  fs::create_directories(catalogue + "/welcome");
  platform::WriteFileAtomically(catalogue + "/welcome/targeting.xml",
                                "<targeting><id>welcome-1</id><expires>12/31/2030</expires>"
                                "<os>Debian GNU/Linux 12</os><mt>2373</mt></targeting>");
  std::string document = "<message><title>Welcome</title><body>Hello &amp; welcome</body></message>";
  platform::WriteFileAtomically(catalogue + "/welcome/message.xml", document);
  fs::create_directories(catalogue + "/elsewhere");
  platform::WriteFileAtomically(catalogue + "/elsewhere/targeting.xml", "<targeting><mt>9999</mt></targeting>");
  platform::WriteFileAtomically(catalogue + "/elsewhere/message.xml", "<message><title>Not here</title></message>");
  orn::testing::RunningServer server;
  ASSERT_TRUE(server.Start("--catalogue " + catalogue + " --signing-key " + sandbox_.Path("k.pem"),
                           sandbox_.Path("server.txt")));

  // The machine: engine and gatherer registered, the deployment's settings.
  ASSERT_EQ(Velpoll("register").status, 0);
  platform::ComResult result = platform::kFail;
  ASSERT_EQ(platform::CallLibraryEntry(orn::testing::BinDir() + "/libOrnInvo.so", "DllRegisterServer", &result),
            platform::ComponentStatus::Ok);
  const platform::Hive machine = platform::Hive::LocalMachine;
  orn::testing::SetRegistryString(machine, "SOFTWARE\\ORN\\Invo", "Manufacturer", "ORN");
  orn::testing::SetRegistryString(machine, "SOFTWARE\\ORN\\Invo", "MachineTypeModel", "2373KU9");
  orn::testing::SetRegistryString(machine, "SOFTWARE\\ORN\\Invo", "OSName", "Debian GNU/Linux 12");
  orn::testing::SetRegistryString(machine, "Software\\ORN\\Messaging\\Path", "", orn::testing::BinDir());
  std::string work = sandbox_.Path("work") + "/";
  fs::create_directories(work);
  orn::testing::SetRegistryString(machine, "SOFTWARE\\ORN\\Messaging", "WorkingDirectory", work);
  orn::testing::SetRegistryString(machine, "SOFTWARE\\ORN\\Messaging", "ServerURL", server.url());
  orn::testing::SetRegistryString(machine, "SOFTWARE\\ORN\\Messaging", "PublisherKeys", sandbox_.Path("k.pub"));

  Outcome first = Velpoll("sync");
  ASSERT_EQ(first.status, 0) << first.output << EngineLog();
  EXPECT_EQ(first.output, "OnServerResponse\nOnPollingComplete 70220000\n");
  std::string installed;
  ASSERT_TRUE(platform::ReadWholeFile(platform::MessageFolderPath() + "/welcome-1.xml", &installed).ok()) << EngineLog();
  EXPECT_EQ(installed, document);
  EXPECT_FALSE(fs::exists(platform::MessageFolderPath() + "/elsewhere.xml"));
  EXPECT_NE(EngineLog().find("Package trusted: signature verified"), std::string::npos);
  // The Message Center's store counts the installed document as a new message.
  store::MessageStore store;
  store.ComputeFolders();
  store.ScanNewMessages(/*move=*/false);
  ASSERT_EQ(store.new_count(), 1);
  EXPECT_EQ(store.new_list().front().title, "Welcome");
  EXPECT_EQ(store.new_list().front().body, "Hello & welcome");

  // Due again: the server is asked (servlet form this time), the known
  // message only updates its expiration. LastRun keeps minutes only, so it is
  // moved a minute back: within the minute it was written it is not yet past.
  std::string last_run;
  {
    platform::RegistryKey user;
    ASSERT_EQ(platform::RegistryKey::Open(platform::Hive::CurrentUser, "Software\\ORN\\Messaging",
                                          platform::RegAccess::Read, &user),
              platform::RegStatus::Ok);
    ASSERT_EQ(user.ReadString("LastRun", 256, &last_run), platform::RegStatus::Ok);
  }
  EXPECT_EQ(last_run.size(), 16u) << last_run;
  orn::testing::SetRegistryString(platform::Hive::CurrentUser, "Software\\ORN\\Messaging", "LastRun", "01/01/2020 00:00");
  orn::testing::SetRegistryString(platform::Hive::CurrentUser, "Software\\ORN\\Messaging", "MinInterval", "0");
  Outcome second = Velpoll("sync --servlet");
  EXPECT_EQ(second.status, 0) << second.output;
  EXPECT_NE(EngineLog().find("Updating expiration date to 12/31/2030"), std::string::npos);
  EXPECT_EQ(EngineLog().find("Downloading message"), std::string::npos);

  // With the default interval the last run is too recent.
  orn::testing::SetRegistryString(platform::Hive::CurrentUser, "Software\\ORN\\Messaging", "MinInterval", "1380");
  Outcome third = Velpoll("sync");
  EXPECT_EQ(third.status, 2);
  EXPECT_EQ(third.output, "OnPollingComplete 70220021\n");
}

}  // namespace
}  // namespace orn
