/*
 * Drives the polling engine component for message checks and turns its events into status-window
 * updates. CreateControl makes the engine, hands it the host dispatcher and registers EventSink,
 * whose Invoke forwards completion and server-response events to this object. StartSync puts the
 * request properties read from the Messaging settings key and calls the sync method; an
 * interactive start also runs the status window modally. OnPollingComplete scans for new messages
 * and shows the outcome only when the check was interactive.
 */
#include "msgdesk/sync/engine_host.h"

#include <utility>

#include "platform/registry.h"
#include "platform/setting_reads.h"

namespace orn::sync {
namespace {

using engine::InvokeKind;
using engine::Variant;

constexpr const char* kMessagingKey = "SOFTWARE\\ORN\\Messaging";
constexpr const char* kRequestSource = "Tendro";
constexpr uint32_t kLangCodeBuffer = 256;
// OSLangType: the request's language from "LangCode", or the user's locale.
constexpr int32_t kLanguageFromLangCode = 3;
constexpr int32_t kLanguageOfUser = 1;

}  // namespace

CheckProperties ReadCheckProperties() {
  CheckProperties properties;
  const platform::RegistryKey key = platform::OpenSettingsKey(platform::Hive::LocalMachine, kMessagingKey);
  // Without the key both properties stay unset, and PutRequestProperties puts neither.
  if (!key.IsOpen()) return properties;
  uint8_t lang_code[kLangCodeBuffer];
  uint32_t size = sizeof lang_code;
  platform::RegType type = platform::RegType::None;
  // Only whether LangCode reads back matters, not its bytes: a successful read selects 3, anything
  // else 1.
  const bool has_lang_code = key.QueryValue("LangCode", &type, lang_code, &size) == platform::RegStatus::Ok;
  properties.os_lang_type = has_lang_code ? kLanguageFromLangCode : kLanguageOfUser;
  // A missing value or any value other than exactly 1 yields 0.
  properties.bypass = key.DwordOr("ByPassInvora", 0) == 1 ? 1 : 0;
  return properties;
}

std::string CompletionText(engine::EngineResult code, int32_t new_count,
                           const std::string& new_message_title) {
  // For instance 2 and "new messages" give "2 new messages"; a not-due result shows the refusal
  // text and every other code the failure text.
  if (code == engine::kEngineSuccess) return std::to_string(new_count) + " " + new_message_title;
  if (code == engine::kEngineNotDue) return kRefusedText;
  return kFailedText;
}

void* EngineHost::EventSink::QueryInterface(std::string_view iid) {
  // The sink answers only the base and the engine-events interfaces, both with itself.
  if (iid != platform::kIidUnknown && iid != engine::kDiidPollingEngineEvents) return nullptr;
  return this;
}

platform::ComResult EngineHost::EventSink::Invoke(int32_t dispid, const std::vector<Variant>& args) {
  switch (dispid) {
    case engine::kDispOnPollingComplete:
      // A completion that arrives without arguments is handled as an engine error.
      host_.OnPollingComplete(args.empty() ? engine::kEngineOtherError : args[0].integer);
      break;
    case engine::kDispOnServerResponse:
      host_.OnServerResponse();
      break;
    default:  // gathering and posting alone are never started here
      break;
  }
  return platform::kOk;
}

EngineHost::EngineHost(engine::HostDispatcher& dispatcher, StatusWindow& status,
                       store::MessageStore& store, const texts::InterfaceTexts& texts)
    : dispatcher_(dispatcher), status_(status), store_(store), texts_(texts) {}

EngineHost::~EngineHost() {
  // Unadvised before release, so the engine stops calling the sink, which lives inside this
  // object.
  if (events_) events_->Unadvise(cookie_);
  events_.reset();
  control_.reset();
}

bool EngineHost::CreateControl() {
  if (control_) return true;
  platform::ComPtr<engine::IPollingEngine> control;
  if (platform::CreateInstance(engine::kClsidPollingEngine, engine::kIidPollingEngine,
                               control.put()) != platform::ComponentStatus::Ok) {
    return false;
  }
  platform::ComPtr<engine::IHostedControl> hosted(
      static_cast<engine::IHostedControl*>(control->QueryInterface(engine::kIidHostedControl)));
  platform::ComPtr<engine::IEventSource> events(
      static_cast<engine::IEventSource*>(control->QueryInterface(engine::kIidEventSource)));
  // Any failure returns with control_ still empty, so the next call tries to create the engine
  // again.
  if (!hosted || !events || hosted->SetHostDispatcher(&dispatcher_) != platform::kOk ||
      events->Advise(&sink_, &cookie_) != platform::kOk) {
    return false;
  }
  control_ = std::move(control);
  events_ = std::move(events);
  return true;
}

void EngineHost::Put(int32_t dispid, Variant value) {
  control_->Invoke(dispid, InvokeKind::PropertyPut, {std::move(value)}, nullptr);
}

void EngineHost::PutRequestProperties() {
  const CheckProperties properties = ReadCheckProperties();
  // Only properties that were read are put; an unset one leaves the engine's own value in place.
  if (properties.os_lang_type) Put(engine::kDispOSLangType, Variant::Int(*properties.os_lang_type));
  if (properties.bypass) Put(engine::kDispBypassInvora, Variant::Int(*properties.bypass));
}

void EngineHost::StartSync(bool interactive) {
  // A scheduled start while the user watches a check in the status window
  // leaves that check interactive: its result still reaches the window
  // (the engine refuses the second start while the first one runs).
  if (interactive || !status_.IsShown()) interactive_sync_ = interactive;
  if (HasControlNow()) {
    PutRequestProperties();
    Put(engine::kDispSource, Variant::Str(kRequestSource));
    Put(engine::kDispUseServlet, Variant::Int(0));
    control_->Invoke(engine::kDispSyncMessages, InvokeKind::Method, {}, nullptr);
  } else if (interactive) {
    // No engine to ask: the window shows the failure as for a failed check.
    dispatcher_.Post([this] { OnPollingComplete(engine::kEngineOtherError); });
  }
  if (interactive) status_.RunModal(texts_.Get("StatusInit"));
}

bool EngineHost::HasControlNow() {
  if (CreateControl()) return true;
  // The failure callback fires once: exchange empties it before the call, so later failures stay
  // silent.
  if (on_creation_failed_) std::exchange(on_creation_failed_, {})();
  return false;
}

std::string EngineHost::OSName() {
  // An empty name when the engine cannot be created.
  if (!HasControlNow()) return {};
  Variant name;
  control_->Invoke(engine::kDispOSName, InvokeKind::PropertyGet, {}, &name);
  return name.text;
}

void EngineHost::OnServerResponse() {
  if (interactive_sync_ && status_.IsShown()) status_.SetText(texts_.Get("StatusResponse"));
}

void EngineHost::OnPollingComplete(engine::EngineResult code) {
  // A scheduled check ends silently: the next tick's scan finds its messages.
  if (!interactive_sync_) return;
  // move=false counts the new files in place, so new_count below reflects this check.
  if (code == engine::kEngineSuccess) store_.ScanNewMessages(/*move=*/false);
  if (!status_.IsShown()) return;  // closed already with Enter or Esc
  status_.SetText(CompletionText(code, store_.new_count(), texts_.Get("NewMessageTitle")));
  status_.CloseAfter(kResultDisplayTime);
}

}  // namespace orn::sync
