// The velCommon component library: "velCommon.MsgBox" shows the solution's
// resource messages in message boxes, "velCommon.RemoteInterrogate"
// validates the machine against the machine type-model list. Stand-ins for
// the outside common components, built on the component layer.
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/component_registration.h"
#include "platform/component_server.h"
#include "platform/export.h"
#include "platform/locale.h"
#include "contracts/system_info_gatherer.h"
#include "solution/core/resource_texts.h"
#include "solution/velcommon/message_box_qt.h"
#include "solution/velcommon/message_box_style.h"
#include "solution/velcommon/mtm_list.h"
#include "solution/velcommon/component_object.h"
#include "contracts/velcommon_interfaces.h"

namespace orn::solution {
namespace {

using platform::ComResult;
using platform::kFail;
using platform::kOk;

// DllGetClassObject matches requests against these class ids, and the registration functions
// record them.
constexpr const char* kClsidMsgBox = "{6F1B2C84-3D0A-4E59-9C3B-2A7D5E8F1B61}";
constexpr const char* kClsidRemoteInterrogate = "{A3C47E19-5B26-4F8D-B0E2-71C9D4F36A58}";

// Every ComponentObject increments this count when constructed and decrements it when destroyed,
// and DllCanUnloadNow consults it.
platform::ModuleObjectCount module_objects;

// The machine's type and model once an interrogation read them, so that
// messages expand "%mtm" as the solution's own texts do.
struct SharedMachine {
  // The mutex guards mtm, which a RemoteInterrogate writes and any MsgBox reads. mtm stays empty
  // until a validation answers kMachineListed.
  std::mutex mutex;
  std::string mtm;
} shared_machine;

// The locale text the solution uses with that resource file: the file's own
// language_country, the system's country with the system's language, else
// the English fall-back.
std::string LocaleTextFor(const std::string& resource_path) {
  // The suffix is the text after the last dot: "SOLN0921.de" gives "de". A path without a dot
  // gives the whole path as the suffix.
  std::string suffix = resource_path.substr(resource_path.find_last_of('.') + 1);
  if (suffix.find('_') != std::string::npos) return suffix;
  platform::LocaleCodes system = platform::SystemDefaultLocale();
  // For example, with a system locale of language de and country ch, the suffix "de" gives
  // "de_ch". Any other suffix without an underscore gives "en_us".
  if (!system.language.empty() && suffix == system.language) return system.language + "_" + system.country;
  return "en_us";
}

std::string MachineTypeModel() {
  std::lock_guard lock(shared_machine.mutex);
  return shared_machine.mtm;
}

class MsgBox final : public ComponentObject<IVelMsgBox> {
 public:
  explicit MsgBox(platform::ModuleObjectCount& objects) : ComponentObject(objects, kIidVelMsgBox) {}

  // Texts load into a local first, so a failed load keeps the earlier table and loaded_ as they
  // were.
  ComResult put_ResourceFile(const std::string& path) override {
    ResourceTexts texts;
    if (!LoadResourceFile(path, &texts.table())) return kFail;
    texts.set_locale_text(LocaleTextFor(path));
    texts_ = std::move(texts);
    loaded_ = true;
    return kOk;
  }

  ComResult ShowMessage(const std::string& /*extra1*/, const std::string& title, int32_t style, const std::string& id,
                        const std::string& label, const std::string& argument, const std::string& /*extra2*/,
                        int32_t /*number*/) override {
    if (!loaded_) return kFail;
    // The machine type-model is fetched again on each call, so a validation done between messages
    // is picked up in the expansion.
    texts_.set_mtm(MachineTypeModel());
    std::optional<int32_t> answer = ShowMessageBox(MessageBoxSpecFor(style, label), title, texts_.Expand(id, argument));
    // With no widget application there is no answer, so the call fails and result_ keeps its
    // previous value.
    if (!answer) return kFail;
    result_ = *answer;
    return kOk;
  }

  // Answers 0 until a box has been answered.
  ComResult get_Result(int32_t* result) override {
    *result = result_;
    return kOk;
  }

 private:
  ResourceTexts texts_;
  bool loaded_ = false;
  int32_t result_ = 0;
};

class RemoteInterrogate final : public ComponentObject<IVelRemoteInterrogate> {
 public:
  explicit RemoteInterrogate(platform::ModuleObjectCount& objects)
      : ComponentObject(objects, kIidVelRemoteInterrogate) {}

  ComResult put_Folder(const std::string& folder) override {
    folder_ = folder;
    return kOk;
  }
  ComResult put_MtmListUrl(const std::string& url) override {
    url_ = url;
    return kOk;
  }

  // The machine's type and model come from the system-information gatherer;
  // without it the validation fails as a component error.
  ComResult GetValidate(const std::string& /*solution_id*/, int32_t /*flags*/, int32_t* answer) override {
    platform::ComPtr<contracts::ISystemInfoGatherer> gatherer;
    std::string mtm;
    // If the gatherer cannot be created or does not give its value, the call fails without
    // touching answer, and the stored type and model keep their previous values.
    if (platform::CreateInstanceByProgId(contracts::kGathererProgId, contracts::kIidSystemInfoGatherer,
                                         gatherer.put()) != platform::ComponentStatus::Ok ||
        gatherer->get_MachineTypeModel(&mtm) != kOk) {
      return kFail;
    }
    // For example, "2373ABC" gives type "2373" and model "ABC", while "2373" gives an empty model.
    machine_type_ = mtm.substr(0, 4);
    model_ = mtm.size() > 4 ? mtm.substr(4, 3) : std::string();
    *answer = FetchAndValidateMachineType(url_, machine_type_);
    if (*answer == kMachineListed) {
      std::lock_guard lock(shared_machine.mutex);
      shared_machine.mtm = machine_type_ + model_;
    }
    return kOk;
  }

  ComResult get_MachineType(std::string* machine_type) override {
    *machine_type = machine_type_;
    return kOk;
  }
  ComResult get_Model(std::string* model) override {
    *model = model_;
    return kOk;
  }

 private:
  std::string folder_;
  std::string url_;
  std::string machine_type_;
  std::string model_;
};

// Both factories count their objects in the same module-wide count.
platform::SimpleClassFactory<MsgBox> msg_box_factory(module_objects);
platform::SimpleClassFactory<RemoteInterrogate> remote_interrogate_factory(module_objects);

platform::ClassRegistration Registration(const char* clsid, const char* progid, const char* description) {
  platform::ClassRegistration registration;
  registration.clsid = clsid;
  registration.description = description;
  // The versioned ProgID is the bare ProgID with ".1" added, and the bare one serves as the
  // version-independent ProgID.
  registration.progid = std::string(progid) + ".1";
  registration.version_independent_progid = progid;
  // The address of a function in this library is given as the module's address.
  registration.module_address = reinterpret_cast<const void*>(&Registration);
  return registration;
}

platform::ClassRegistration MsgBoxRegistration() {
  return Registration(kClsidMsgBox, kMsgBoxProgId, "velCommon MsgBox Class");
}
platform::ClassRegistration RemoteInterrogateRegistration() {
  return Registration(kClsidRemoteInterrogate, kRemoteInterrogateProgId, "velCommon RemoteInterrogate Class");
}

}  // namespace
}  // namespace orn::solution

extern "C" {

ORN_EXPORT int32_t DllGetClassObject(const char* clsid, const char* iid, void** object) {
  using namespace orn::solution;
  // Only kClassNotAvailable, meaning the class id did not match, moves on to the RemoteInterrogate
  // class. Any other result from the MsgBox attempt is returned as it is.
  int32_t result = orn::platform::GetSingleClassObject(clsid, kClsidMsgBox, iid, object, msg_box_factory);
  if (result != orn::platform::kClassNotAvailable) return result;
  return orn::platform::GetSingleClassObject(clsid, kClsidRemoteInterrogate, iid, object,
                                             remote_interrogate_factory);
}

ORN_EXPORT int32_t DllCanUnloadNow() { return orn::solution::module_objects.CanUnloadNow(); }

ORN_EXPORT int32_t DllRegisterServer() {
  using namespace orn::solution;
  int32_t result = orn::platform::RegisterComponentClass(MsgBoxRegistration());
  // If the MsgBox registration fails, RemoteInterrogate is not registered and that failure is
  // returned.
  return result != orn::platform::kOk ? result : orn::platform::RegisterComponentClass(RemoteInterrogateRegistration());
}

ORN_EXPORT int32_t DllUnregisterServer() {
  using namespace orn::solution;
  // Both unregistrations are always attempted, and the first class's failure is reported in
  // preference to the second's.
  int32_t first = orn::platform::UnregisterComponentClass(MsgBoxRegistration());
  int32_t second = orn::platform::UnregisterComponentClass(RemoteInterrogateRegistration());
  return first != orn::platform::kOk ? first : second;
}

}  // extern "C"
