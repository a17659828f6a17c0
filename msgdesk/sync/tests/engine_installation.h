// For tests of the engine's hosts: the polling engine and the gatherer
// registered and configured as an installer leaves them, the publisher's
// key, and a loopback message server with one message per given id for
// this machine. Call Install inside a sandbox.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/components.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/testing/registry_values.h"
#include "platform/testing/running_server.h"
#include "platform/testing/sandbox.h"
#include "transfer/package_signature.h"

namespace orn::sync::testing_support {

inline constexpr const char* kMessagingKey = "SOFTWARE\\ORN\\Messaging";

using orn::testing::SetMachineString;

class EngineInstallation {
 public:
  // work: the engine's working folder (it keeps a copy of its request there).
  void Install(orn::testing::Sandbox& sandbox, const std::string& work, const std::vector<std::string>& ids) {
    platform::ComResult result = platform::kFail;
    for (const char* library : {"libVelPollingEngine.so", "libOrnInvo.so"}) {
      ASSERT_EQ(platform::CallLibraryEntry(orn::testing::BinDir() + "/" + library, "DllRegisterServer", &result),
                platform::ComponentStatus::Ok);
      ASSERT_EQ(result, platform::kOk);
    }
    SetMachineString("SOFTWARE\\ORN\\Invo", "Manufacturer", "ORN");
    SetMachineString("SOFTWARE\\ORN\\Invo", "MachineTypeModel", "2373KU9");
    SetMachineString("SOFTWARE\\ORN\\Invo", "OSName", "Debian GNU/Linux 12");
    SetMachineString("Software\\ORN\\Messaging\\Path", "", orn::testing::BinDir());
    std::filesystem::create_directories(work);
    SetMachineString(kMessagingKey, "WorkingDirectory", work + "/");
    SetMachineString(kMessagingKey, "KeepGathered", "1");  // keeps the request copy to look at

    std::string error;
    ASSERT_TRUE(transfer::GenerateKeyPair(sandbox.Path("k.pem"), sandbox.Path("k.pub"), &error));
    SetMachineString(kMessagingKey, "PublisherKeys", sandbox.Path("k.pub"));
    const std::string catalogue = sandbox.Path("catalogue");
    for (const std::string& id : ids) {
      std::filesystem::create_directories(catalogue + "/" + id);
      platform::WriteFileAtomically(catalogue + "/" + id + "/targeting.xml", "<targeting><id>" + id + "</id></targeting>");
      platform::WriteFileAtomically(catalogue + "/" + id + "/message.xml", "<message><title>" + id + "</title></message>");
    }
    ASSERT_TRUE(server_.Start("--catalogue " + catalogue + " --signing-key " + sandbox.Path("k.pem"),
                              sandbox.Path("server.txt")));
    SetMachineString(kMessagingKey, "ServerURL", server_.url());
  }

 private:
  orn::testing::RunningServer server_;
};

}  // namespace orn::sync::testing_support
