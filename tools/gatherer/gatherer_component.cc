// The system-information gatherer component (ProgID "OrnInvo.OrnInvoCtl"):
// answers this machine's facts, each of which a deployment may declare in
// HKEY_LOCAL_MACHINE SOFTWARE\ORN\Invo (Manufacturer, MachineTypeModel,
// OSName, ...), which then wins over what the machine says.
#include <cstdint>
#include <string>

#include "platform/component_registration.h"
#include "platform/component_server.h"
#include "platform/export.h"
#include "platform/registry.h"
#include "platform/setting_reads.h"
#include "contracts/system_info_gatherer.h"
#include "tools/gatherer/machine_facts.h"

namespace orn::gatherer {
namespace {

using platform::ComResult;
using platform::kOk;

// Matched against the class requested in DllGetClassObject and written by registration.
constexpr const char* kClsidGatherer = "{A7776856-6165-4F57-9005-EFF0FA78C104}";
constexpr const char* kOverrideKey = "SOFTWARE\\ORN\\Invo";

class Gatherer final : public contracts::ISystemInfoGatherer {
 public:
  // Each object opens the override key once and counts itself in objects_ until its destructor
  // runs; DllCanUnloadNow consults that count.
  explicit Gatherer(platform::ModuleObjectCount& objects)
      : objects_(objects), overrides_(platform::OpenSettingsKey(platform::Hive::LocalMachine, kOverrideKey)) {
    objects_.Increment();
  }

  void* QueryInterface(std::string_view iid) override {
    // Only the base and gatherer interfaces are served; each success adds a reference, which the
    // caller must Release.
    if (iid != platform::kIidUnknown && iid != contracts::kIidSystemInfoGatherer) return nullptr;
    AddRef();
    return static_cast<contracts::ISystemInfoGatherer*>(this);
  }
  uint32_t AddRef() override { return references_.Add(); }
  uint32_t Release() override {
    // left is a local copy, so nothing of the deleted object is touched after delete.
    uint32_t left = references_.Release();
    if (left == 0) delete this;
    return left;
  }

  ComResult get_Manufacturer(std::string* v) override { return Answer("Manufacturer", facts_.manufacturer, v); }
  ComResult get_MachineTypeModel(std::string* v) override {
    return Answer("MachineTypeModel", facts_.machine_type_model, v);
  }
  ComResult get_SerialNumber(std::string* v) override { return Answer("SerialNumber", facts_.serial_number, v); }
  ComResult get_BiosVersion(std::string* v) override { return Answer("BiosVersion", facts_.bios_version, v); }
  ComResult get_ProcessorName(std::string* v) override {
    return Answer("ProcessorName", facts_.processor_name, v);
  }
  ComResult get_OSName(std::string* v) override { return Answer("OSName", facts_.os_name, v); }
  ComResult get_OSVersion(std::string* v) override { return Answer("OSVersion", facts_.os_version, v); }
  ComResult get_MemorySize(std::string* v) override { return Answer("MemorySize", facts_.memory_size, v); }
  ComResult get_ComputerName(std::string* v) override {
    return Answer("ComputerName", facts_.computer_name, v);
  }

 private:
  // Private, so objects end only through Release reaching zero.
  ~Gatherer() { objects_.Decrement(); }

  // The declared value when the deployment set one, else the machine's.
  ComResult Answer(const char* name, const std::string& fact, std::string* value) {
    *value = overrides_.StringOr(name, 4096, fact);
    return kOk;
  }

  platform::ModuleObjectCount& objects_;
  platform::RefCount references_;
  platform::RegistryKey overrides_;
  // Read once as each object is created; every getter answers from this snapshot.
  MachineFacts facts_ = ReadMachineFacts();
};

// Shared by the factory and DllCanUnloadNow.
platform::ModuleObjectCount module_objects;
platform::SimpleClassFactory<Gatherer> factory(module_objects);

platform::ClassRegistration GathererRegistration() {
  platform::ClassRegistration registration;
  registration.clsid = kClsidGatherer;
  registration.description = "OrnInvoCtl Class";
  // The versioned ProgID adds .1 to the version-independent one.
  registration.progid = std::string(contracts::kGathererProgId) + ".1";
  registration.version_independent_progid = contracts::kGathererProgId;
  // An address inside this module, handed to the registration.
  registration.module_address = reinterpret_cast<const void*>(&GathererRegistration);
  return registration;
}

}  // namespace
}  // namespace orn::gatherer

extern "C" {

ORN_EXPORT int32_t DllGetClassObject(const char* clsid, const char* iid,
                                                                 void** object) {
  using namespace orn::gatherer;
  // Only kClsidGatherer is served, through the single factory.
  return orn::platform::GetSingleClassObject(clsid, kClsidGatherer, iid, object, factory);
}

ORN_EXPORT int32_t DllCanUnloadNow() {
  return orn::gatherer::module_objects.CanUnloadNow();
}

ORN_EXPORT int32_t DllRegisterServer() {
  // Registration and unregistration both rebuild the same description from GathererRegistration,
  // so the two calls stay symmetric.
  return orn::platform::RegisterComponentClass(orn::gatherer::GathererRegistration());
}

ORN_EXPORT int32_t DllUnregisterServer() {
  return orn::platform::UnregisterComponentClass(orn::gatherer::GathererRegistration());
}

}  // extern "C"
