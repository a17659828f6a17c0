// EngineHost: the main window's side of the hosted polling engine. It
// creates the one control by its class id through the component layer when
// it is first needed (a check, or the engine's system name), so that the
// program resting in the tray does not hold the engine and its HTTP client
// until it checks; the control then lives as long as the host. It
// receives its events on the user-interface thread through the window's
// host dispatcher, and starts checks: it puts the properties the server
// request needs and calls SyncMessages, all by dispatch id. An interactive
// check shows the status window with the progress and the result.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "msgdesk/store/message_store.h"
#include "msgdesk/sync/server_check.h"
#include "msgdesk/sync/status_window.h"
#include "msgdesk/texts/interface_texts.h"
#include "pollingengine/control/polling_engine.h"
#include "transfer/engine_result.h"

namespace orn::sync {

inline constexpr const char* kRefusedText =
    "Can not atttempt to connect to message server more than once in a 24 hour time period.";
inline constexpr const char* kFailedText =
    "An error occured.  Make sure you have the latest version of the Message Center and that "
    "your Network settings are correct.";
// How long the status window shows the result before it closes.
inline constexpr std::chrono::milliseconds kResultDisplayTime{2000};

// The status window's text for a completed check: on success the number of
// new messages, a blank and the "NewMessageTitle" text (shown as written);
// the two fixed texts for a refusal (70220021) and any other failure.
std::string CompletionText(engine::EngineResult code, int32_t new_count,
                           const std::string& new_message_title);

// The properties a check puts from the machine settings: OSLangType 3 when
// "LangCode" reads (even empty), else 1; BypassInvora 1 when "ByPassInvora"
// reads as 1, else 0. Neither is set when the settings key does not open,
// so the control keeps the values it has.
struct CheckProperties {
  std::optional<int32_t> os_lang_type;
  std::optional<int32_t> bypass;
};
CheckProperties ReadCheckProperties();

class EngineHost final : public ServerCheck {
 public:
  // All four must outlive the host. store: the main window's store, whose
  // new messages a successful interactive check counts.
  EngineHost(engine::HostDispatcher& dispatcher, StatusWindow& status, store::MessageStore& store,
             const texts::InterfaceTexts& texts);
  // Disconnects and releases the control (which waits for a running check).
  ~EngineHost();
  EngineHost(const EngineHost&) = delete;
  EngineHost& operator=(const EngineHost&) = delete;

  // Creates the control by its class id and connects to its events, unless
  // it exists. False when the engine is not registered or cannot be loaded.
  bool CreateControl();
  // Told once when the control cannot be created as it is first needed.
  void set_on_creation_failed(std::function<void()> told) { on_creation_failed_ = std::move(told); }
  bool has_control() const { return static_cast<bool>(control_); }

  void StartSync(bool interactive) override;

  // The engine's operating-system name (property OSName); empty without a
  // control.
  std::string OSName();
  bool interactive_sync() const { return interactive_sync_; }

 private:
  class EventSink final : public engine::IEventSink {
   public:
    explicit EventSink(EngineHost& host) : host_(host) {}
    void* QueryInterface(std::string_view iid) override;
    // The host owns the sink; the control's references do not count.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    platform::ComResult Invoke(int32_t dispid, const std::vector<engine::Variant>& args) override;

   private:
    EngineHost& host_;
  };

  // The control, created when missing; false without one.
  bool HasControlNow();
  void PutRequestProperties();
  void Put(int32_t dispid, engine::Variant value);
  void OnServerResponse();
  void OnPollingComplete(engine::EngineResult code);

  engine::HostDispatcher& dispatcher_;
  StatusWindow& status_;
  store::MessageStore& store_;
  const texts::InterfaceTexts& texts_;
  EventSink sink_{*this};
  platform::ComPtr<engine::IPollingEngine> control_;
  platform::ComPtr<engine::IEventSource> events_;
  uint32_t cookie_ = 0;
  bool interactive_sync_ = false;
  std::function<void()> on_creation_failed_;
};

}  // namespace orn::sync
