// The polling engine as the preferences need it: "Check Messages Now" starts
// a server check, and the other-systems dialog preselects the machine's own
// operating system by the engine's OSName. The main window's engine host
// answers both; ComponentEngineAccess reaches a control of its own through
// the component layer for hosts that have none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/components.h"
#include "pollingengine/control/polling_engine.h"

namespace orn::prefs {

class EngineAccess {
 public:
  virtual ~EngineAccess() = default;
  // Starts a server check; interactive: the user asked for it.
  virtual void StartSync(bool interactive) = 0;
  // The engine's OSName; empty when there is no engine.
  virtual std::string OsName() = 0;
};

// The properties a check puts from the machine settings: OSLangType 3 when
// "LangCode" reads (even empty), else 1; BypassInvora 1 when "ByPassInvora"
// reads as 1, else 0. Neither is set when the settings key does not open.
struct CheckProperties {
  std::optional<int32_t> os_lang_type;
  std::optional<int32_t> bypass;
};
CheckProperties ReadCheckProperties();

// A control created by its class id. Its events run through the dispatcher
// (the host's thread) and are not shown: a host with a status window uses
// its own engine host instead.
class ComponentEngineAccess final : public EngineAccess {
 public:
  // dispatcher must outlive this object.
  explicit ComponentEngineAccess(engine::HostDispatcher& dispatcher) : dispatcher_(dispatcher) {}
  ~ComponentEngineAccess() override;

  void StartSync(bool interactive) override;
  std::string OsName() override;

 private:
  // The control, created on first use; null when it cannot be created.
  engine::IPollingEngine* Control();

  engine::HostDispatcher& dispatcher_;
  platform::ComPtr<engine::IPollingEngine> control_;
  bool tried_ = false;
};

}  // namespace orn::prefs
