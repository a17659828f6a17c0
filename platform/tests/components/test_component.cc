// A component library for the component tests: one class, Adder, with the
// four exports every component library has.
#include <atomic>
#include <string_view>

#include "platform/component_registration.h"
#include "platform/export.h"
#include "platform/tests/components/test_component.h"

namespace {

using orn::platform::ClassFactory;
using orn::platform::ComResult;
using orn::platform::Unknown;
using orn::testing::Adder;

// Counts live AdderObject instances; DllCanUnloadNow answers kOk only when it is zero.
std::atomic<int> live_objects{0};

class AdderObject final : public Adder {
 public:
  AdderObject() { ++live_objects; }
  void* QueryInterface(std::string_view iid) override {
    if (iid != orn::testing::kIidAdder && iid != orn::platform::kIidUnknown) return nullptr;
    AddRef();
    return static_cast<Adder*>(this);
  }
  uint32_t AddRef() override { return ++references_; }
  uint32_t Release() override {
    uint32_t left = --references_;
    if (left == 0) delete this;
    return left;
  }
  int32_t Add(int32_t a, int32_t b) override { return a + b; }

 private:
  ~AdderObject() override { --live_objects; }
  // Starts at 1, the reference held by whoever made the object.
  std::atomic<uint32_t> references_{1};
};

class AdderFactory final : public ClassFactory {
 public:
  void* QueryInterface(std::string_view iid) override {
    if (iid != orn::platform::kIidClassFactory && iid != orn::platform::kIidUnknown) return nullptr;
    // No reference is added, since AddRef and Release do nothing for this static factory.
    return static_cast<ClassFactory*>(this);
  }
  // The factory is one static object that lives as long as the library.
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }
  ComResult CreateInstance(Unknown* outer, std::string_view iid, void** object) override {
    *object = nullptr;
    // Aggregation is refused before any object is made.
    if (outer) return orn::platform::kNoAggregation;
    // The new object holds one reference; a successful QueryInterface raises it to 2, and the
    // Release below drops it back to 1, owned by the caller. If the interface is refused, Release
    // takes it to 0 and deletes the object, so live_objects returns to its earlier value.
    auto* adder = new AdderObject();
    *object = adder->QueryInterface(iid);
    adder->Release();
    return *object ? orn::platform::kOk : orn::platform::kNoInterface;
  }
};

AdderFactory factory;

orn::platform::ClassRegistration Registration() {
  orn::platform::ClassRegistration registration;
  registration.clsid = orn::testing::kAdderClsid;
  registration.description = orn::testing::kAdderDescription;
  registration.progid = orn::testing::kAdderProgId;
  registration.version_independent_progid = orn::testing::kAdderIndependentProgId;
  registration.module_address = reinterpret_cast<const void*>(&Registration);
  registration.progid_subkeys = {"Insertable"};
  // %MODULE% stands for this library's path: the registered ToolboxBitmap32 value becomes that
  // path followed by ", 102".
  registration.class_subkeys = {{"Programmable", ""}, {"ToolboxBitmap32", "%MODULE%, 102"}};
  return registration;
}

}  // namespace

extern "C" {

ORN_EXPORT ComResult DllGetClassObject(const char* clsid,
                                                                   const char* iid, void** object) {
  *object = nullptr;
  // Only this library's class is served; any other id gives kClassNotAvailable, with object
  // already set to null.
  if (std::string_view(clsid) != orn::testing::kAdderClsid) return orn::platform::kClassNotAvailable;
  *object = factory.QueryInterface(iid);
  return *object ? orn::platform::kOk : orn::platform::kNoInterface;
}

ORN_EXPORT ComResult DllRegisterServer() {
  return orn::platform::RegisterComponentClass(Registration());
}

ORN_EXPORT ComResult DllUnregisterServer() {
  return orn::platform::UnregisterComponentClass(Registration());
}

// The library may be unloaded only while no AdderObject is alive.
ORN_EXPORT ComResult DllCanUnloadNow() {
  return live_objects == 0 ? orn::platform::kOk : orn::platform::kFalse;
}

}  // extern "C"
