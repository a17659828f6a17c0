// The polling engine control as its hosts see it: identifiers, the
// IPollingEngine interface with its call-by-number entry, the events, and the
// two things a host hands the control (a way to run work on the host's own
// thread, and event sinks). The control lives in the component library
// VelPollingEngine and is created by its class id through the component layer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/components.h"
#include "platform/host_dispatcher.h"
#include "transfer/download_client.h"

namespace orn::engine {

inline constexpr const char* kClsidPollingEngine = "{0B6D46F0-CD5A-4089-BE34-1B879023811C}";
inline constexpr const char* kIidPollingEngine = "{2A19BCBE-5DFE-44E6-8525-942E75F3449F}";
inline constexpr const char* kDiidPollingEngineEvents = "{7E1B353B-C319-40CB-800E-1F14D046F457}";
inline constexpr const char* kLibidPollingEngine = "{E459F232-FA3C-4D3A-985E-22CDF01A2648}";
inline constexpr const char* kProgIdPollingEngine = "VelPollingEngine.PollingEngine";
inline constexpr const char* kProgIdPollingEngineVersion = "VelPollingEngine.PollingEngine.1";
// Interface ids of the hosting interfaces below.
inline constexpr const char* kIidHostedControl = "{790CE01B-ECDA-42B7-B662-461F01647371}";
inline constexpr const char* kIidEventSink = "{BAEE0934-62C8-49F1-A6A0-F746B03A1E47}";
inline constexpr const char* kIidEventSource = "{41BA458C-BF1D-4A28-BCAD-321E55C50EE0}";

// Results of the call-by-number entry besides kOk.
inline constexpr platform::ComResult kMemberNotFound = static_cast<platform::ComResult>(0x80020003);
inline constexpr platform::ComResult kTypeMismatch = static_cast<platform::ComResult>(0x80020005);
inline constexpr platform::ComResult kBadParamCount = static_cast<platform::ComResult>(0x8002000E);
inline constexpr platform::ComResult kNoConnection = static_cast<platform::ComResult>(0x80040200);

// Member numbers of IPollingEngine.
enum PollingEngineDispId : int32_t {
  kDispSyncMessages = 1,
  kDispGatherSystemInfo = 2,
  kDispPostSystemInfo = 3,
  kDispProcessResponse = 4,
  kDispCategory = 5,
  kDispSource = 6,
  kDispOSLangType = 7,
  kDispPriority = 8,
  kDispCustomerSpec = 9,
  kDispUseServlet = 10,
  kDispMTM = 11,
  kDispOSName = 12,
  kDispBypassInvora = 13,
};

// Member numbers of the events.
enum PollingEngineEventDispId : int32_t {
  kDispOnGatherComplete = 1,
  kDispOnPollingComplete = 2,
  kDispOnInfoPosted = 3,
  kDispOnServerResponse = 4,
};

enum class InvokeKind { Method, PropertyGet, PropertyPut };

// A small variant: nothing, a 32-bit integer or a text.
struct Variant {
  enum class Type { Empty, Int32, Text };
  Type type = Type::Empty;
  int32_t integer = 0;
  std::string text;

  static Variant Int(int32_t value) { return {Type::Int32, value, {}}; }
  static Variant Str(std::string value) { return {Type::Text, 0, std::move(value)}; }
};

class IPollingEngine : public platform::Unknown {
 public:
  // Calls a member by number, as a scripting host does. A property put takes
  // one argument; an Empty argument puts an empty text or 0.
  virtual platform::ComResult Invoke(int32_t dispid, InvokeKind kind,
                                     const std::vector<Variant>& args, Variant* result) = 0;

  virtual platform::ComResult SyncMessages() = 0;
  virtual platform::ComResult GatherSystemInfo() = 0;
  virtual platform::ComResult PostSystemInfo() = 0;
  virtual platform::ComResult ProcessResponse() = 0;
  virtual platform::ComResult get_Category(std::string* value) = 0;
  virtual platform::ComResult put_Category(const std::string& value) = 0;
  virtual platform::ComResult get_Source(std::string* value) = 0;
  virtual platform::ComResult put_Source(const std::string& value) = 0;
  virtual platform::ComResult get_OSLangType(int32_t* value) = 0;
  virtual platform::ComResult put_OSLangType(int32_t value) = 0;
  virtual platform::ComResult get_Priority(int32_t* value) = 0;
  virtual platform::ComResult put_Priority(int32_t value) = 0;
  virtual platform::ComResult get_CustomerSpec(std::string* value) = 0;
  virtual platform::ComResult put_CustomerSpec(const std::string& value) = 0;
  virtual platform::ComResult get_UseServlet(int32_t* value) = 0;
  virtual platform::ComResult put_UseServlet(int32_t value) = 0;
  virtual platform::ComResult get_MTM(std::string* value) = 0;
  virtual platform::ComResult get_OSName(std::string* value) = 0;
  virtual platform::ComResult get_BypassInvora(int32_t* value) = 0;
  virtual platform::ComResult put_BypassInvora(int32_t value) = 0;
};

// The control's worker reports back through the host's dispatcher: it never
// calls the host directly.
using HostDispatcher = platform::HostDispatcher;

// The control's hosting side: the host hands over its dispatcher before it
// calls a method (the control has nowhere to report without one).
class IHostedControl : public platform::Unknown {
 public:
  // dispatcher must outlive the control, or be replaced by nullptr first.
  virtual platform::ComResult SetHostDispatcher(HostDispatcher* dispatcher) = 0;
  // Who answers a server that asks for credentials (called on the worker
  // thread); nullptr: the deployment's credentials file. The provider must
  // outlive the control. Set it while no operation runs.
  virtual platform::ComResult SetCredentialsProvider(transfer::CredentialsProvider* provider) = 0;
};

// An event sink: the events arrive as calls by number on the host's thread.
class IEventSink : public platform::Unknown {
 public:
  virtual platform::ComResult Invoke(int32_t dispid, const std::vector<Variant>& args) = 0;
};

// The connection point for the events.
class IEventSource : public platform::Unknown {
 public:
  // Takes a reference to the sink and answers its cookie (never 0).
  virtual platform::ComResult Advise(IEventSink* sink, uint32_t* cookie) = 0;
  virtual platform::ComResult Unadvise(uint32_t cookie) = 0;
};

}  // namespace orn::engine
