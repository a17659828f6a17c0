// The exports of the VelPollingEngine component library: its class factory
// and its registration under HKEY_CLASSES_ROOT.
#include <cstdint>
#include <string>

#include "platform/component_registration.h"
#include "platform/component_server.h"
#include "platform/export.h"
#include "platform/registry.h"
#include "pollingengine/control/polling_engine.h"
#include "pollingengine/control/polling_engine_control.h"
#include "pollingengine/core/engine_log.h"
#include "pollingengine/core/exception_boundary.h"

namespace orn::engine {
namespace {

using platform::ComResult;

// Counts the library's live objects. The factory is built on it, each control adds itself when
// constructed and removes itself when destroyed, and DllCanUnloadNow answers from it.
platform::ModuleObjectCount module_objects;
platform::SimpleClassFactory<PollingEngineControl> factory(module_objects);

// Component categories the class implements, in the order they are
// registered: safe for initialisation from persistent data, safe for
// scripting.
struct Category {
  const char* id;
  const char* description;
};
constexpr Category kCategories[] = {
    {"{7DD95802-9882-11CF-9FA9-00AA006C42C4}", "Controls safely initializable from persistent data!"},
    {"{7DD95801-9882-11CF-9FA9-00AA006C42C4}", "Controls safely scriptable"},
};
// Category descriptions are stored per locale; 409 is US English.
constexpr const char* kCategoryLocale = "409";
// Longer descriptions are cut to this many characters before they are written, so a 150-character
// description is stored as its first 127.
constexpr size_t kCategoryDescriptionMax = 127;

platform::ClassRegistration PollingEngineRegistration() {
  platform::ClassRegistration registration;
  registration.clsid = kClsidPollingEngine;
  registration.description = "PollingEngine Class";
  registration.progid = kProgIdPollingEngineVersion;
  registration.version_independent_progid = kProgIdPollingEngine;
  registration.threading_model = "Apartment";
  // The address of this very function, so it always lies inside this library.
  registration.module_address = reinterpret_cast<const void*>(&PollingEngineRegistration);
  registration.progid_subkeys = {"Insertable"};
  // Subkeys of the class key, each given as a name and the value stored in it.
  registration.class_subkeys = {
      {"Programmable", ""},
      {"Control", ""},
      {"Insertable", ""},
      {"ToolboxBitmap32", std::string(platform::kModulePlaceholder) + ", 102"},
      {"MiscStatus", "0"},
      {"MiscStatus\\1", "131473"},
      {"TypeLib", kLibidPollingEngine},
      {"Version", "1.0"},
  };
  return registration;
}

// Only success and access denial keep their meaning; every other registry status becomes
// kRegistrationFailed.
ComResult ToComResult(platform::RegStatus status) {
  switch (status) {
    case platform::RegStatus::Ok: return platform::kOk;
    case platform::RegStatus::AccessDenied: return platform::kAccessDenied;
    default: return platform::kRegistrationFailed;
  }
}

// Registers the category (when missing) and marks the class as implementing it.
ComResult RegisterCategory(const Category& category) {
  platform::RegistryKey key;
  platform::RegStatus status = platform::RegistryKey::Create(
      platform::Hive::ClassesRoot, std::string("Component Categories\\") + category.id, &key);
  if (status == platform::RegStatus::Ok) {
    std::string description = category.description;
    if (description.size() > kCategoryDescriptionMax) description.resize(kCategoryDescriptionMax);
    status = key.SetString(kCategoryLocale, description);
  }
  // Each step runs only when the one before it succeeded, so the first failing status is the one
  // returned and later keys are not touched.
  if (status == platform::RegStatus::Ok) {
    platform::RegistryKey implemented;
    status = platform::RegistryKey::Create(
        platform::Hive::ClassesRoot,
        std::string("CLSID\\") + kClsidPollingEngine + "\\Implemented Categories\\" + category.id,
        &implemented);
  }
  // The status left by the last step taken is mapped once, here.
  return ToComResult(status);
}

// An entry point's work: nothing thrown inside reaches the host.
template <class Step>
int32_t Guarded(const char* entry, Step&& step) noexcept {
  // The entry name and the engine log go to CatchingExceptions along with platform::kFail, the
  // result handed in for a step that throws.
  return CatchingExceptions(entry, EngineLog::Instance(), platform::kFail, std::forward<Step>(step));
}

}  // namespace
}  // namespace orn::engine

extern "C" {

ORN_EXPORT int32_t DllGetClassObject(const char* clsid, const char* iid,
                                                                 void** object) {
  using namespace orn::engine;
  // The out value is cleared first, so the null-argument refusal below still leaves nullptr in it.
  if (object) *object = nullptr;
  if (!clsid || !iid || !object) return orn::platform::kFail;
  return Guarded("DllGetClassObject", [&] {
    // GetSingleClassObject is given the polling engine's own class id beside the requested one,
    // and the one factory.
    return orn::platform::GetSingleClassObject(clsid, kClsidPollingEngine, iid, object, factory);
  });
}

ORN_EXPORT int32_t DllCanUnloadNow() {
  return orn::engine::module_objects.CanUnloadNow();
}

ORN_EXPORT int32_t DllRegisterServer() {
  using namespace orn::engine;
  return Guarded("DllRegisterServer", [] {
    // The class is registered first, then the categories in kCategories order, and the loop stops
    // at the first failure. If the class registers but the first category answers kAccessDenied,
    // that is returned and the second category is never tried.
    ComResult result = orn::platform::RegisterComponentClass(PollingEngineRegistration());
    for (const Category& category : kCategories) {
      if (result != orn::platform::kOk) break;
      result = RegisterCategory(category);
    }
    return result;
  });
}

ORN_EXPORT int32_t DllUnregisterServer() {
  using namespace orn::engine;
  // The component categories stay registered: other classes may use them.
  return Guarded("DllUnregisterServer",
                 [] { return orn::platform::UnregisterComponentClass(PollingEngineRegistration()); });
}

}  // extern "C"
