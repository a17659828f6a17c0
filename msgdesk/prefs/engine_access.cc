/*
 * Creates the polling engine component on the first call to Control and hands it the host
 * dispatcher; the destructor takes the dispatcher back. StartSync reads the check properties from
 * the machine's registry, sets them and fixed properties on the engine, then invokes the sync
 * method. OsName reads one property. When the engine cannot be created, every call does nothing or
 * returns an empty result.
 */
#include "msgdesk/prefs/engine_access.h"

#include "msgdesk/prefs/machine_settings.h"
#include "platform/registry.h"

namespace orn::prefs {
namespace {

using engine::InvokeKind;
using engine::Variant;

constexpr size_t kCheckLangCodeBuffer = 256;
constexpr const char* kCheckSource = "Tendro";

}  // namespace

// A key that does not open leaves both fields unset. Otherwise os_lang_type is 3 when the language
// code reads and 1 when it does not, and bypass is 1 only when the DWORD reads and equals 1, else
// 0.
CheckProperties ReadCheckProperties() {
  CheckProperties properties;
  platform::RegistryKey key;
  if (platform::RegistryKey::Open(platform::Hive::LocalMachine, kMessagingKey, platform::RegAccess::Read,
                                  &key) != platform::RegStatus::Ok) {
    return properties;
  }
  std::string code;
  properties.os_lang_type =
      key.ReadString(kLangCodeValue, kCheckLangCodeBuffer, &code) == platform::RegStatus::Ok ? 3 : 1;
  uint32_t bypass = 0;
  properties.bypass = key.ReadDword(kByPassValue, &bypass) == platform::RegStatus::Ok && bypass == 1 ? 1 : 0;
  return properties;
}

ComponentEngineAccess::~ComponentEngineAccess() {
  // Clearing the dispatcher leaves the engine no pointer to dispatcher_ once this object is gone.
  if (!control_) return;
  platform::ComPtr<engine::IHostedControl> hosted(
      static_cast<engine::IHostedControl*>(control_->QueryInterface(engine::kIidHostedControl)));
  if (hosted) hosted->SetHostDispatcher(nullptr);
}

engine::IPollingEngine* ComponentEngineAccess::Control() {
  // Only one attempt is made, so after a failed creation every later call returns null without
  // trying again.
  if (tried_) return control_.get();
  tried_ = true;
  if (platform::CreateInstance(engine::kClsidPollingEngine, engine::kIidPollingEngine, control_.put()) !=
      platform::ComponentStatus::Ok) {
    control_.reset();
    return nullptr;
  }
  platform::ComPtr<engine::IHostedControl> hosted(
      static_cast<engine::IHostedControl*>(control_->QueryInterface(engine::kIidHostedControl)));
  // An engine without IHostedControl gets no dispatcher.
  if (hosted) hosted->SetHostDispatcher(&dispatcher_);
  return control_.get();
}

void ComponentEngineAccess::StartSync(bool /*interactive*/) {
  engine::IPollingEngine* control = Control();
  if (!control) return;
  CheckProperties properties = ReadCheckProperties();
  auto put = [control](int32_t dispid, Variant value) {
    control->Invoke(dispid, InvokeKind::PropertyPut, {std::move(value)}, nullptr);
  };
  // These tests check whether a value is present, not whether it is nonzero, so a bypass of 0 is
  // still put.
  if (properties.os_lang_type) put(engine::kDispOSLangType, Variant::Int(*properties.os_lang_type));
  if (properties.bypass) put(engine::kDispBypassInvora, Variant::Int(*properties.bypass));
  put(engine::kDispSource, Variant::Str(kCheckSource));
  put(engine::kDispUseServlet, Variant::Int(0));
  // The sync method is invoked only after all properties have been put.
  control->Invoke(engine::kDispSyncMessages, InvokeKind::Method, {}, nullptr);
}

std::string ComponentEngineAccess::OsName() {
  engine::IPollingEngine* control = Control();
  if (!control) return {};
  Variant name;
  control->Invoke(engine::kDispOSName, InvokeKind::PropertyGet, {}, &name);
  return name.text;
}

}  // namespace orn::prefs
