// A velCommon library for the solution's tests: serves the message-box and
// remote-interrogation classes under their ProgIDs, shows nothing and
// records every call in ORN_ROOT/velcommon-calls.txt, one call a line with
// its values separated by "|". The answers come from HKLM
// SOFTWARE\ORN\Tests\velCommon: "ValidateAnswer" (DWORD, default
// 70200000), "MachineTypeModel" (default "2373ABC"), "FailGetValidate".
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/component_registration.h"
#include "platform/component_server.h"
#include "platform/export.h"
#include "platform/registry.h"
#include "solution/velcommon/component_object.h"
#include "contracts/velcommon_interfaces.h"

namespace orn::solution {
namespace {

using platform::ComResult;
using platform::kOk;

// Class ids of the two fake classes; registration binds them to the ProgIDs the solution asks for,
// and DllGetClassObject serves only these two.
constexpr const char* kClsidFakeMsgBox = "{0B9F1B5E-7C41-4C0A-9F7D-3E51A6C2D001}";
constexpr const char* kClsidFakeRemote = "{0B9F1B5E-7C41-4C0A-9F7D-3E51A6C2D002}";
constexpr const char* kSettingsKey = "SOFTWARE\\ORN\\Tests\\velCommon";

// Counts the live objects of both classes; DllCanUnloadNow answers from it.
platform::ModuleObjectCount module_objects;

// Nothing is recorded when ORN_ROOT is unset; lines are appended, so every call of a test run adds
// up in the one file.
void Record(const std::string& line) {
  const char* root = std::getenv("ORN_ROOT");
  if (root) std::ofstream(std::string(root) + "/velcommon-calls.txt", std::ios::app) << line << "\n";
}

// A missing key or value leaves the fallback. The key is opened afresh on each call, so a test can
// change an answer between calls.
uint32_t Setting(const char* name, uint32_t fallback) {
  platform::RegistryKey key;
  uint32_t value = fallback;
  if (platform::RegistryKey::Open(platform::Hive::LocalMachine, kSettingsKey, platform::RegAccess::Read, &key) ==
      platform::RegStatus::Ok) {
    key.ReadDword(name, &value);
  }
  return value;
}

std::string TextSetting(const char* name, const char* fallback) {
  platform::RegistryKey key;
  std::string value = fallback;
  if (platform::RegistryKey::Open(platform::Hive::LocalMachine, kSettingsKey, platform::RegAccess::Read, &key) ==
      platform::RegStatus::Ok) {
    key.ReadString(name, 256, &value);
  }
  return value;
}

class FakeMsgBox final : public ComponentObject<IVelMsgBox> {
 public:
  explicit FakeMsgBox(platform::ModuleObjectCount& objects) : ComponentObject(objects, kIidVelMsgBox) {}
  ComResult ShowMessage(const std::string& extra1, const std::string& title, int32_t style, const std::string& id,
                        const std::string& label, const std::string& argument, const std::string& extra2,
                        int32_t number) override {
    // The id comes first and the title after the label, not in parameter order; tests compare
    // lines in this fixed order.
    Record("ShowMessage|" + id + "|" + argument + "|" + std::to_string(style) + "|" + label + "|" + title + "|" +
           extra1 + "|" + extra2 + "|" + std::to_string(number));
    return kOk;
  }
  ComResult put_ResourceFile(const std::string& path) override {
    Record("ResourceFile|" + path);
    // Any nonzero FailResourceFile value makes setting the resource file fail after the call has
    // been recorded.
    return Setting("FailResourceFile", 0) ? platform::kFail : kOk;
  }
  // Always reports the OK button, as if the user had pressed it.
  ComResult get_Result(int32_t* result) override {
    *result = kIdOk;
    return kOk;
  }
};

class FakeRemoteInterrogate final : public ComponentObject<IVelRemoteInterrogate> {
 public:
  explicit FakeRemoteInterrogate(platform::ModuleObjectCount& objects)
      : ComponentObject(objects, kIidVelRemoteInterrogate) {}
  ComResult get_Model(std::string* model) override {
    *model = TextSetting("MachineTypeModel", "2373ABC").substr(4);
    return kOk;
  }
  ComResult get_MachineType(std::string* machine_type) override {
    *machine_type = TextSetting("MachineTypeModel", "2373ABC").substr(0, 4);
    return kOk;
  }
  ComResult put_Folder(const std::string& folder) override {
    Record("Folder|" + folder);
    return kOk;
  }
  ComResult GetValidate(const std::string& solution_id, int32_t flags, int32_t* answer) override {
    Record("GetValidate|" + solution_id + "|" + std::to_string(flags));
    // A nonzero FailGetValidate fails the call before the answer is written; otherwise the answer
    // is ValidateAnswer, 70200000 by default.
    if (Setting("FailGetValidate", 0)) return platform::kFail;
    *answer = static_cast<int32_t>(Setting("ValidateAnswer", 70200000));
    return kOk;
  }
  ComResult put_MtmListUrl(const std::string& url) override {
    Record("Url|" + url);
    return kOk;
  }
};

// Both factories share the module's object count, so either class's live objects keep the library
// loaded.
platform::SimpleClassFactory<FakeMsgBox> msg_box_factory(module_objects);
platform::SimpleClassFactory<FakeRemoteInterrogate> remote_factory(module_objects);

platform::ClassRegistration Registration(const char* clsid, const char* progid) {
  platform::ClassRegistration registration;
  registration.clsid = clsid;
  registration.description = "test velCommon class";
  registration.version_independent_progid = progid;
  // An address inside this library, which identifies it as the module serving the class.
  registration.module_address = reinterpret_cast<const void*>(&Registration);
  return registration;
}

}  // namespace
}  // namespace orn::solution

extern "C" {

ORN_EXPORT int32_t DllGetClassObject(const char* clsid, const char* iid, void** object) {
  using namespace orn::solution;
  // The message-box class is tried first. Only a kClassNotAvailable answer goes on to the remote
  // class; any other result from the first lookup is returned as it is.
  int32_t result = orn::platform::GetSingleClassObject(clsid, kClsidFakeMsgBox, iid, object, msg_box_factory);
  if (result != orn::platform::kClassNotAvailable) return result;
  return orn::platform::GetSingleClassObject(clsid, kClsidFakeRemote, iid, object, remote_factory);
}

ORN_EXPORT int32_t DllCanUnloadNow() { return orn::solution::module_objects.CanUnloadNow(); }

ORN_EXPORT int32_t DllRegisterServer() {
  using namespace orn::solution;
  Record("DllRegisterServer");
  int32_t result = orn::platform::RegisterComponentClass(Registration(kClsidFakeMsgBox, kMsgBoxProgId));
  // The remote class is registered only after the message box succeeded; the first failing code is
  // returned.
  return result != orn::platform::kOk ? result
                                      : orn::platform::RegisterComponentClass(Registration(kClsidFakeRemote, kRemoteInterrogateProgId));
}

ORN_EXPORT int32_t DllUnregisterServer() {
  using namespace orn::solution;
  Record("DllUnregisterServer");
  // The message box is unregistered whatever the outcome; only the second call's result is
  // returned.
  orn::platform::UnregisterComponentClass(Registration(kClsidFakeMsgBox, kMsgBoxProgId));
  return orn::platform::UnregisterComponentClass(Registration(kClsidFakeRemote, kRemoteInterrogateProgId));
}

}  // extern "C"
