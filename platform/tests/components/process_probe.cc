// A probe library: serves ProcessProbe under the class id its build names
// (ORN_PROBE_NAME "a" or "b"). Built twice, so that a program can load two
// component libraries and compare what each sees.
#include "platform/tests/components/process_probe.h"

#include <string_view>

#include "platform/clock.h"
#include "platform/component_registration.h"
#include "platform/component_server.h"
#include "platform/export.h"
#include "platform/registry.h"

namespace {

using orn::platform::ComResult;

constexpr std::string_view kName = ORN_PROBE_NAME;
// Chosen at compile time: the name "a" gives class id A, and any other name gives B.
constexpr const char* kClsid = kName == "a" ? orn::testing::kProbeClsidA : orn::testing::kProbeClsidB;

class Probe final : public orn::testing::ProcessProbe {
 public:
  // Each probe counts in the library's object count until its destructor runs, so DllCanUnloadNow
  // reports the library busy while any probe lives.
  explicit Probe(orn::platform::ModuleObjectCount& objects) : objects_(objects) { objects_.Increment(); }

  // Unknown and the probe interface yield the same pointer, with a reference added; any other id
  // returns nullptr and leaves the count alone.
  void* QueryInterface(std::string_view iid) override {
    if (iid != orn::platform::kIidUnknown && iid != orn::testing::kIidProcessProbe) return nullptr;
    AddRef();
    return static_cast<ProcessProbe*>(this);
  }
  uint32_t AddRef() override { return references_.Add(); }
  uint32_t Release() override {
    // The remaining count is held in a local before the delete, because the object's members are
    // gone after it.
    const uint32_t left = references_.Release();
    if (left == 0) delete this;
    return left;
  }

  std::string Name() override { return std::string(kName); }

  orn::platform::ManualResetEvent* NamedEvent(const std::string& name) override {
    return orn::platform::NamedEvent(name).get();
  }

  std::string ReadMachineString(const std::string& key, const std::string& name) override {
    orn::platform::RegistryKey opened;
    std::string value;
    // Opening the key and reading the value must both succeed, with 4096 passed as the read limit;
    // either failure gives "<unread>".
    if (orn::platform::RegistryKey::Open(orn::platform::Hive::LocalMachine, key,
                                         orn::platform::RegAccess::Read, &opened) != orn::platform::RegStatus::Ok ||
        opened.ReadString(name, 4096, &value) != orn::platform::RegStatus::Ok) {
      return "<unread>";
    }
    return value;
  }

  uint32_t UserIdleSeconds() override { return orn::platform::UserIdleSeconds(); }

 private:
  // Private, so a probe is only destroyed through Release.
  ~Probe() override { objects_.Decrement(); }

  orn::platform::ModuleObjectCount& objects_;
  orn::platform::RefCount references_;
};

orn::platform::ModuleObjectCount module_objects;
// One factory for the whole library, counting into the same object count as the probes.
orn::platform::SimpleClassFactory<Probe> factory(module_objects);

orn::platform::ClassRegistration Registration() {
  orn::platform::ClassRegistration registration;
  registration.clsid = kClsid;
  registration.description = "Process Probe " + std::string(kName);
  // An address inside this library, from which the registration can find the library's own file.
  registration.module_address = reinterpret_cast<const void*>(&Registration);
  return registration;
}

}  // namespace

extern "C" {

ORN_EXPORT ComResult DllGetClassObject(const char* clsid, const char* iid, void** object) {
  // Answers only for this build's class id; the other probe's id belongs to the other library.
  return orn::platform::GetSingleClassObject(clsid, kClsid, iid, object, factory);
}

ORN_EXPORT ComResult DllCanUnloadNow() { return module_objects.CanUnloadNow(); }

ORN_EXPORT ComResult DllRegisterServer() { return orn::platform::RegisterComponentClass(Registration()); }

ORN_EXPORT ComResult DllUnregisterServer() { return orn::platform::UnregisterComponentClass(Registration()); }

}  // extern "C"
