// PollingEngineControl: the control object of the VelPollingEngine library.
// It owns an EngineCore, starts the operations on the process-wide worker
// slot and turns their completions, posted to the host's thread, into events.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/component_server.h"
#include "pollingengine/control/polling_engine.h"
#include "pollingengine/control/worker_slot.h"
#include "pollingengine/core/engine_core.h"

namespace orn::engine {

// The version of this build and the request header it sends.
std::string ControlVersionText();
std::string ControlRequestHeaders(const std::string& version);

class PollingEngineControl final : public IPollingEngine,
                                   public IHostedControl,
                                   public IEventSource {
 public:
  explicit PollingEngineControl(platform::ModuleObjectCount& objects);

  // Unknown
  void* QueryInterface(std::string_view iid) override;
  uint32_t AddRef() override;
  uint32_t Release() override;

  // IPollingEngine
  platform::ComResult Invoke(int32_t dispid, InvokeKind kind, const std::vector<Variant>& args,
                             Variant* result) override;
  platform::ComResult SyncMessages() override;
  platform::ComResult GatherSystemInfo() override;
  platform::ComResult PostSystemInfo() override;
  platform::ComResult ProcessResponse() override;
  platform::ComResult get_Category(std::string* value) override;
  platform::ComResult put_Category(const std::string& value) override;
  platform::ComResult get_Source(std::string* value) override;
  platform::ComResult put_Source(const std::string& value) override;
  platform::ComResult get_OSLangType(int32_t* value) override;
  platform::ComResult put_OSLangType(int32_t value) override;
  platform::ComResult get_Priority(int32_t* value) override;
  platform::ComResult put_Priority(int32_t value) override;
  platform::ComResult get_CustomerSpec(std::string* value) override;
  platform::ComResult put_CustomerSpec(const std::string& value) override;
  platform::ComResult get_UseServlet(int32_t* value) override;
  platform::ComResult put_UseServlet(int32_t value) override;
  platform::ComResult get_MTM(std::string* value) override;
  platform::ComResult get_OSName(std::string* value) override;
  platform::ComResult get_BypassInvora(int32_t* value) override;
  platform::ComResult put_BypassInvora(int32_t value) override;

  // IHostedControl
  platform::ComResult SetHostDispatcher(HostDispatcher* dispatcher) override;
  platform::ComResult SetCredentialsProvider(transfer::CredentialsProvider* provider) override;

  // IEventSource
  platform::ComResult Advise(IEventSink* sink, uint32_t* cookie) override;
  platform::ComResult Unadvise(uint32_t cookie) override;

 private:
  // What posted work finds: the control while it lives, nothing afterwards.
  struct Presence {
    PollingEngineControl* control;
  };

  ~PollingEngineControl();

  platform::ComResult Start(Operation operation);
  void OnOperationComplete(Operation operation, EngineResult result, WorkerSlot::Ticket ticket);
  void FireEvent(int32_t dispid, const std::vector<Variant>& args);
  // Posts work for this control to the host's thread; dropped when the
  // control has gone by then.
  static void PostToControl(HostDispatcher* dispatcher, std::weak_ptr<Presence> presence,
                            std::function<void(PollingEngineControl&)> work);

  platform::ComResult InvokeMethod(int32_t dispid, const std::vector<Variant>& args);
  platform::ComResult InvokeGet(int32_t dispid, Variant* result);
  platform::ComResult InvokePut(int32_t dispid, const std::vector<Variant>& args);

  platform::ModuleObjectCount& objects_;
  platform::RefCount references_;
  std::unique_ptr<EngineCore> core_;
  HostDispatcher* dispatcher_ = nullptr;
  std::map<uint32_t, platform::ComPtr<IEventSink>> sinks_;
  uint32_t last_cookie_ = 0;
  std::shared_ptr<Presence> presence_;
};

}  // namespace orn::engine
