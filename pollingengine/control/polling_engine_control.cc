/*
 * The four methods hand an Operation to the process-wide WorkerSlot and return kOk whether or not
 * it started. The slot's work runs EngineCore::Run and posts the completion to the host's
 * dispatcher, where OnOperationComplete frees the slot and fires the matching event to the advised
 * sinks. Posted work reaches the control only through a weak Presence, which the destructor resets
 * once the running worker has finished. Properties live in EngineCore, and Invoke maps member
 * numbers and Variant arguments onto the same methods.
 */
#include "pollingengine/control/polling_engine_control.h"

#include <charconv>
#include <utility>

namespace orn::engine {
namespace {

using platform::ComResult;
using platform::kOk;

#ifndef ORN_ENGINE_VERSION
#error "ORN_ENGINE_VERSION must name the build's version"
#endif

// Converts any argument to text: Empty gives an empty text and Int32 5 gives "5". The final return
// is reached only for a type outside the enum.
ComResult TextArgument(const Variant& argument, std::string* text) {
  switch (argument.type) {
    case Variant::Type::Empty: text->clear(); return kOk;
    case Variant::Type::Text: *text = argument.text; return kOk;
    case Variant::Type::Int32: *text = std::to_string(argument.integer); return kOk;
  }
  return kTypeMismatch;
}

// Empty puts 0, and text must be a whole decimal int32 with nothing around it. "42" gives 42,
// while "", " 42", "42x", "+42" and "3000000000" all answer kTypeMismatch.
ComResult IntArgument(const Variant& argument, int32_t* value) {
  switch (argument.type) {
    case Variant::Type::Empty: *value = 0; return kOk;
    case Variant::Type::Int32: *value = argument.integer; return kOk;
    case Variant::Type::Text: {
      const std::string& text = argument.text;
      auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
      return error == std::errc() && end == text.data() + text.size() && !text.empty()
                 ? kOk
                 : kTypeMismatch;
    }
  }
  return kTypeMismatch;
}

}  // namespace

// The #error above makes the build fail unless ORN_ENGINE_VERSION is defined.
std::string ControlVersionText() { return ORN_ENGINE_VERSION; }

// Each header line ends in CR LF, the last one included; version text v gives a User-Agent of
// VELPOLLINGENGINE/v.
std::string ControlRequestHeaders(const std::string& version) {
  return "Content-Type: text/*\r\nUser-Agent: VELPOLLINGENGINE/" + version + "\r\n";
}

PollingEngineControl::PollingEngineControl(platform::ModuleObjectCount& objects)
    : objects_(objects),
      core_(std::make_unique<EngineCore>()),
      presence_(std::make_shared<Presence>(Presence{this})) {
  // The control stays in the module's object count until the destructor's last step, so the
  // library does not report itself unloadable while a control exists.
  objects_.Increment();
  core_->SetRequestHeaders(ControlRequestHeaders(ControlVersionText()));
}

PollingEngineControl::~PollingEngineControl() {
  // Shutdown is signalled before the wait. The wait must end before core_.reset(), since the
  // worker's work holds a raw pointer to the core.
  core_->shutdown_event().Set();
  WorkerSlot::Instance().WaitForRunningWorker(this);
  // From here on, completions still queued on the host's thread find no control and are dropped.
  presence_.reset();
  sinks_.clear();
  core_.reset();
  objects_.Decrement();
}

// The Unknown id answers the IPollingEngine pointer, so identity queries always get one address.
// Each answer adds a reference; a miss adds none.
void* PollingEngineControl::QueryInterface(std::string_view iid) {
  void* answer = nullptr;
  if (iid == kIidPollingEngine || iid == platform::kIidUnknown) {
    answer = static_cast<IPollingEngine*>(this);
  } else if (iid == kIidHostedControl) {
    answer = static_cast<IHostedControl*>(this);
  } else if (iid == kIidEventSource) {
    answer = static_cast<IEventSource*>(this);
  }
  if (answer) AddRef();
  return answer;
}

uint32_t PollingEngineControl::AddRef() { return references_.Add(); }

uint32_t PollingEngineControl::Release() {
  uint32_t left = references_.Release();
  if (left == 0) delete this;
  return left;
}

ComResult PollingEngineControl::SetHostDispatcher(HostDispatcher* dispatcher) {
  // Operations already started keep the dispatcher they captured in Start. A nullptr here makes
  // later starts only write to the log.
  dispatcher_ = dispatcher;
  return kOk;
}

ComResult PollingEngineControl::SetCredentialsProvider(transfer::CredentialsProvider* provider) {
  core_->SetCredentialsProvider(provider);
  return kOk;
}

ComResult PollingEngineControl::Advise(IEventSink* sink, uint32_t* cookie) {
  *cookie = 0;
  if (!sink) return platform::kNoInterface;
  void* events = sink->QueryInterface(kDiidPollingEngineEvents);
  // A sink that does not answer the events interface is refused with kNoConnection, and its cookie
  // stays 0.
  if (!events) return kNoConnection;
  *cookie = ++last_cookie_;
  // Cookies count up from 1, so a successful Advise never hands out 0.
  sinks_.emplace(*cookie, platform::ComPtr<IEventSink>(static_cast<IEventSink*>(events)));
  return kOk;
}

ComResult PollingEngineControl::Unadvise(uint32_t cookie) {
  return sinks_.erase(cookie) ? kOk : kNoConnection;
}

// Methods: each starts its operation on the worker slot and returns at once.

ComResult PollingEngineControl::SyncMessages() { return Start(Operation::SyncMessages); }
ComResult PollingEngineControl::GatherSystemInfo() { return Start(Operation::GatherSystemInfo); }
ComResult PollingEngineControl::PostSystemInfo() { return Start(Operation::PostSystemInfo); }
ComResult PollingEngineControl::ProcessResponse() { return Start(Operation::ProcessResponse); }

void PollingEngineControl::PostToControl(HostDispatcher* dispatcher,
                                         std::weak_ptr<Presence> presence,
                                         std::function<void(PollingEngineControl&)> work) {
  // This runs later on the host's thread. The weak pointer is locked there, so work queued before
  // the control was destroyed is skipped.
  dispatcher->Post([presence = std::move(presence), work = std::move(work)] {
    if (std::shared_ptr<Presence> present = presence.lock()) work(*present->control);
  });
}

ComResult PollingEngineControl::Start(Operation operation) {
  std::string name = OperationName(operation);
  // Nothing starts without a dispatcher; a log line is written and kOk is still returned, as it is
  // below when the slot is busy.
  if (!dispatcher_) {
    core_->log().Write("Failed to start " + name + ". The control has no host to report to.");
    return kOk;
  }
  // Copied now, so the worker and the status callback keep the dispatcher in force at this start
  // even if SetHostDispatcher changes it later.
  HostDispatcher* dispatcher = dispatcher_;
  std::weak_ptr<Presence> presence = presence_;
  // Only these two operations get a status callback. It fires OnServerResponse with no arguments
  // on the host's thread each time the core invokes it.
  bool reports_server_answer =
      operation == Operation::SyncMessages || operation == Operation::GatherSystemInfo;
  if (reports_server_answer) {
    core_->SetStatusUpdate([dispatcher, presence] {
      PostToControl(dispatcher, presence, [](PollingEngineControl& control) {
        control.FireEvent(kDispOnServerResponse, {});
      });
    });
  }
  EngineCore* core = core_.get();
  // The work posts the completion together with its ticket, which OnOperationComplete hands to
  // Empty, and then calls ended().
  WorkerSlot::Ticket started = WorkerSlot::Instance().TryStart(
      this, [core, operation, dispatcher, presence](WorkerSlot::Ticket ticket,
                                                    std::function<void()> ended) {
        EngineResult result = core->Run(operation);
        PostToControl(dispatcher, presence, [operation, result, ticket](PollingEngineControl& control) {
          control.OnOperationComplete(operation, result, ticket);
        });
        ended();
      });
  // A ticket of 0 means the slot refused the start, which is logged as the thread being blocked.
  if (started == 0) {
    core_->log().Write("Failed to start " + name + ". Thread blocked.");
  }
  return kOk;
}

void PollingEngineControl::OnOperationComplete(Operation operation, EngineResult result,
                                               WorkerSlot::Ticket ticket) {
  // SyncMessages and ProcessResponse both end in OnPollingComplete; GatherSystemInfo and
  // PostSystemInfo each have an event of their own.
  int32_t event = kDispOnPollingComplete;
  switch (operation) {
    case Operation::GatherSystemInfo:
      event = kDispOnGatherComplete;
      break;
    case Operation::PostSystemInfo:
      event = kDispOnInfoPosted;
      break;
    case Operation::SyncMessages:
    case Operation::ProcessResponse:
      // A run that answered kEngineNotDue is not recorded as the last run; every other result is,
      // failures included.
      if (result != kEngineNotDue) core_->RecordLastRun();
      break;
  }
  WorkerSlot::Instance().Empty(ticket);
  FireEvent(event, {Variant::Int(result)});
}

void PollingEngineControl::FireEvent(int32_t dispid, const std::vector<Variant>& args) {
  // A sink may release the control or disconnect while it is called.
  AddRef();
  platform::ComPtr<IPollingEngine> keep_alive(this);
  // Sinks are copied out first, so one that unadvises while being called does not disturb the
  // loop. The other sinks still get this event, and their answers are ignored.
  std::vector<platform::ComPtr<IEventSink>> sinks;
  for (const auto& [cookie, sink] : sinks_) sinks.push_back(sink);
  for (const auto& sink : sinks) sink->Invoke(dispid, args);
}

// Properties.

ComResult PollingEngineControl::get_Category(std::string* value) {
  *value = core_->properties().category;
  return kOk;
}
ComResult PollingEngineControl::put_Category(const std::string& value) {
  core_->UpdateProperties([&](RequestProperties& p) { p.category = value; });
  return kOk;
}
ComResult PollingEngineControl::get_Source(std::string* value) {
  *value = core_->properties().source;
  return kOk;
}
ComResult PollingEngineControl::put_Source(const std::string& value) {
  core_->UpdateProperties([&](RequestProperties& p) { p.source = value; });
  return kOk;
}
ComResult PollingEngineControl::get_OSLangType(int32_t* value) {
  *value = core_->properties().language_type;
  return kOk;
}
ComResult PollingEngineControl::put_OSLangType(int32_t value) {
  core_->UpdateProperties([&](RequestProperties& p) { p.language_type = value; });
  return kOk;
}
ComResult PollingEngineControl::get_Priority(int32_t* value) {
  *value = core_->properties().priority;
  return kOk;
}
ComResult PollingEngineControl::put_Priority(int32_t value) {
  core_->UpdateProperties([&](RequestProperties& p) { p.priority = value; });
  return kOk;
}
ComResult PollingEngineControl::get_CustomerSpec(std::string* value) {
  *value = core_->properties().customer;
  return kOk;
}
ComResult PollingEngineControl::put_CustomerSpec(const std::string& value) {
  core_->UpdateProperties([&](RequestProperties& p) { p.customer = value; });
  return kOk;
}
ComResult PollingEngineControl::get_UseServlet(int32_t* value) {
  *value = core_->use_servlet();
  return kOk;
}
ComResult PollingEngineControl::put_UseServlet(int32_t value) {
  core_->set_use_servlet(value);
  return kOk;
}
ComResult PollingEngineControl::get_MTM(std::string* value) {
  *value = core_->system_info().machine_type_model;
  return kOk;
}
ComResult PollingEngineControl::get_OSName(std::string* value) {
  *value = core_->system_info().os_name;
  return kOk;
}
ComResult PollingEngineControl::get_BypassInvora(int32_t* value) {
  *value = core_->properties().bypass_gatherer;
  return kOk;
}
ComResult PollingEngineControl::put_BypassInvora(int32_t value) {
  core_->UpdateProperties([&](RequestProperties& p) { p.bypass_gatherer = value; });
  return kOk;
}

// Calls by number.

ComResult PollingEngineControl::Invoke(int32_t dispid, InvokeKind kind,
                                       const std::vector<Variant>& args, Variant* result) {
  // A get with arguments is refused before its member is looked up. Methods and puts look the
  // member up first, so an unknown member answers kMemberNotFound whatever arguments it carries.
  switch (kind) {
    case InvokeKind::Method:
      return InvokeMethod(dispid, args);
    case InvokeKind::PropertyGet:
      if (!args.empty()) return kBadParamCount;
      return InvokeGet(dispid, result);
    case InvokeKind::PropertyPut:
      return InvokePut(dispid, args);
  }
  return kMemberNotFound;
}

ComResult PollingEngineControl::InvokeMethod(int32_t dispid, const std::vector<Variant>& args) {
  ComResult (PollingEngineControl::*method)() = nullptr;
  switch (dispid) {
    case kDispSyncMessages: method = &PollingEngineControl::SyncMessages; break;
    case kDispGatherSystemInfo: method = &PollingEngineControl::GatherSystemInfo; break;
    case kDispPostSystemInfo: method = &PollingEngineControl::PostSystemInfo; break;
    case kDispProcessResponse: method = &PollingEngineControl::ProcessResponse; break;
    default: return kMemberNotFound;
  }
  if (!args.empty()) return kBadParamCount;
  return (this->*method)();
}

ComResult PollingEngineControl::InvokeGet(int32_t dispid, Variant* result) {
  std::string text;
  int32_t number = 0;
  ComResult status = kMemberNotFound;
  bool is_text = true;
  switch (dispid) {
    case kDispCategory: status = get_Category(&text); break;
    case kDispSource: status = get_Source(&text); break;
    case kDispCustomerSpec: status = get_CustomerSpec(&text); break;
    case kDispMTM: status = get_MTM(&text); break;
    case kDispOSName: status = get_OSName(&text); break;
    case kDispOSLangType: status = get_OSLangType(&number); is_text = false; break;
    case kDispPriority: status = get_Priority(&number); is_text = false; break;
    case kDispUseServlet: status = get_UseServlet(&number); is_text = false; break;
    case kDispBypassInvora: status = get_BypassInvora(&number); is_text = false; break;
    default: return kMemberNotFound;
  }
  // result may be null. The getter's status is returned either way, with text members answered as
  // Text and numeric ones as Int32.
  if (result) *result = is_text ? Variant::Str(text) : Variant::Int(number);
  return status;
}

ComResult PollingEngineControl::InvokePut(int32_t dispid, const std::vector<Variant>& args) {
  using TextSetter = ComResult (PollingEngineControl::*)(const std::string&);
  using IntSetter = ComResult (PollingEngineControl::*)(int32_t);
  TextSetter text_setter = nullptr;
  IntSetter int_setter = nullptr;
  switch (dispid) {
    case kDispCategory: text_setter = &PollingEngineControl::put_Category; break;
    case kDispSource: text_setter = &PollingEngineControl::put_Source; break;
    case kDispCustomerSpec: text_setter = &PollingEngineControl::put_CustomerSpec; break;
    case kDispOSLangType: int_setter = &PollingEngineControl::put_OSLangType; break;
    case kDispPriority: int_setter = &PollingEngineControl::put_Priority; break;
    case kDispUseServlet: int_setter = &PollingEngineControl::put_UseServlet; break;
    case kDispBypassInvora: int_setter = &PollingEngineControl::put_BypassInvora; break;
    default: return kMemberNotFound;
  }
  // A put takes exactly one argument, converted to the setter's type. Text "7" put to Priority
  // stores 7, Int32 5 put to Category stores "5", and Empty stores 0 or an empty text.
  if (args.size() != 1) return kBadParamCount;
  if (text_setter) {
    std::string text;
    ComResult status = TextArgument(args[0], &text);
    return status == kOk ? (this->*text_setter)(text) : status;
  }
  int32_t number = 0;
  ComResult status = IntArgument(args[0], &number);
  return status == kOk ? (this->*int_setter)(number) : status;
}

}  // namespace orn::engine
