// velpoll: runs one polling engine operation from the command line, for
// administrators and tests. It creates the control by its class id, sets its
// properties, starts the method, runs a host loop that delivers the events,
// prints each event as it arrives and exits with the result's status.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/components.h"
#include "platform/event.h"
#include "platform/folders.h"
#include "platform/names.h"
#include "platform/registry.h"
#include "platform/wait_deadline.h"
#include "platform/service_account.h"
#include "pollingengine/control/host_loop.h"
#include "pollingengine/control/polling_engine.h"
#include "transfer/engine_result.h"

namespace {

using orn::engine::IPollingEngine;
using orn::engine::Variant;
using orn::platform::ComPtr;
using orn::platform::ComResult;

// The process exit statuses described in kUsage. main and the helpers return them, and the tests
// check 0 to 4 and 64.
constexpr int kExitSuccess = 0;
constexpr int kExitEngineFailure = 1;
constexpr int kExitNotDue = 2;
constexpr int kExitNoAnswer = 3;
constexpr int kExitNoControl = 4;
constexpr int kExitRefused = 5;
constexpr int kExitUsage = 64;

// After a time-out, how long the control may take to go away: its release
// stops the worker through the shutdown event, which every wait and transfer
// heeds within about a second, and starts the cleanup program.
constexpr std::chrono::seconds kReleaseGrace{10};

// Printed on stdout for --help or -h, and on stderr after any wrong command line.
constexpr const char* kUsage = R"(Usage:
  velpoll [options] sync|gather|post|process
  velpoll [options] info
  velpoll register|unregister [--library PATH]

Runs one operation of the polling engine and prints its events as they
arrive, one per line ("OnServerResponse", "OnPollingComplete 70220000").

Operations:
  sync       SyncMessages: interval check, gather, post, process
  gather     GatherSystemInfo: interval check, build the request
  post       PostSystemInfo: post the request built in this run (empty)
  process    ProcessResponse: process the stored server answer
  info       print the machine facts the engine read (MTM, OSName)
  register   register the engine library (DllRegisterServer)
  unregister remove its registration (DllUnregisterServer)

Properties (set before the operation starts):
  --source TEXT       Source            --category TEXT   Category
  --customer TEXT     CustomerSpec      --priority N      Priority
  --oslangtype N      OSLangType (2 system locale, 3 LangCode, other user)
  --servlet[=N]       UseServlet (post a servlet form instead of SOAP)
  --bypass[=N]        BypassInvora (leave out this machine's os element)

Other options:
  --register          register the engine library before creating it
  --library PATH      the engine library (default: libVelPollingEngine.so
                      beside velpoll)
  --timeout SECONDS   end the whole run after this long (every wait for a
                      lock or a busy store included): stop the engine and
                      exit with status 3 (default 0: wait until the
                      completion arrives)
  --help              show this text

Started by root on an installed machine, the operations run as the service
account _ornservice, which keeps the machine's message folder (register and
unregister, which change the machine's registrations, stay root's).

Exit status:
  0   the operation answered 70220000
  2   the engine answered 70220021 (minimum interval not passed)
  1   the engine answered any other result code (printed with its event)
  3   no completion arrived within --timeout
  4   the control could not be created or the registration failed
  5   started by root, the service account could not be used: nothing done
  64  wrong command line
)";

// Filled by Parse. command is the one argument not starting with "--". A timeout_seconds of 0
// means no limit.
struct CommandLine {
  std::string command;
  std::string library;
  bool register_first = false;
  int timeout_seconds = 0;
  // Property puts in command-line order: member number and value.
  std::vector<std::pair<int32_t, Variant>> properties;
};

// Parses base 10 with strtol and rejects empty text, trailing characters and values outside the
// int32 range. For example, "12x" stops at 'x' and fails, while "-3" passes.
bool ParseInt(const std::string& text, int* value) {
  char* end = nullptr;
  long parsed = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || parsed < INT32_MIN || parsed > INT32_MAX) return false;
  *value = static_cast<int>(parsed);
  return true;
}

// Parses the arguments; answers an error text, or nothing when they are fine.
std::optional<std::string> Parse(int argc, char** argv, CommandLine* line) {
  using namespace orn::engine;
  const std::map<std::string, int32_t> text_properties = {
      {"--source", kDispSource}, {"--category", kDispCategory}, {"--customer", kDispCustomerSpec}};
  // --servlet and --bypass appear both here and among the flags. A bare "--servlet" puts 1 through
  // the flag branch, while "--servlet=0" has a value and reaches this map.
  const std::map<std::string, int32_t> number_properties = {
      {"--priority", kDispPriority}, {"--oslangtype", kDispOSLangType},
      {"--servlet", kDispUseServlet}, {"--bypass", kDispBypassInvora}};
  const std::map<std::string, int32_t> flag_properties = {
      {"--servlet", kDispUseServlet}, {"--bypass", kDispBypassInvora}};

  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    std::string name = argument;
    std::optional<std::string> value;
    // Only "--" arguments are split, and only at the first '='. "--source=a=b" gives the name
    // --source and the value a=b.
    if (size_t equals = argument.find('='); argument.rfind("--", 0) == 0 && equals != std::string::npos) {
      name = argument.substr(0, equals);
      value = argument.substr(equals + 1);
    }
    // Prefers the value after '='. Otherwise it consumes the next argument by advancing i, so that
    // argument is not taken as the operation.
    auto take_value = [&]() -> std::optional<std::string> {
      if (value) return value;
      if (i + 1 < argc) return std::string(argv[++i]);
      return std::nullopt;
    };
    // The help options are scanned in main before this parse, so a single-dash argument such as -x
    // lands here as the operation and fails later as unknown.
    if (name.rfind("--", 0) != 0) {
      if (!line->command.empty()) return "more than one operation given";
      line->command = argument;
    } else if (name == "--register" && !value) {
      line->register_first = true;
    } else if (name == "--library") {
      auto path = take_value();
      if (!path) return "--library needs a path";
      line->library = *path;
    } else if (name == "--timeout") {
      auto seconds = take_value();
      // 0 is accepted and means no limit. A negative number is refused.
      if (!seconds || !ParseInt(*seconds, &line->timeout_seconds) || line->timeout_seconds < 0) {
        return "--timeout needs a number of seconds";
      }
    } else if (text_properties.count(name)) {
      auto text = take_value();
      if (!text) return name + " needs a value";
      // Properties are kept in command-line order. A repeated option is put once for each
      // occurrence.
      line->properties.emplace_back(text_properties.at(name), Variant::Str(*text));
    } else if (flag_properties.count(name) && !value) {
      line->properties.emplace_back(flag_properties.at(name), Variant::Int(1));
    } else if (number_properties.count(name)) {
      auto text = take_value();
      int number = 0;
      if (!text || !ParseInt(*text, &number)) return name + " needs a number";
      line->properties.emplace_back(number_properties.at(name), Variant::Int(number));
    } else {
      return "unknown option " + name;
    }
  }
  if (line->command.empty()) return "no operation given";
  return std::nullopt;
}

// --library wins. Otherwise the engine is looked for in velpoll's own folder, under the platform's
// file name for VelPollingEngine.dll.
std::string LibraryPath(const CommandLine& line) {
  if (!line.library.empty()) return line.library;
  return orn::platform::JoinPath(orn::platform::GetFolder(orn::platform::Folder::Executable),
                                 orn::platform::LibraryFileName("VelPollingEngine.dll"));
}

// The registry's account of what stood in the way of a registration (a held
// lock, a store it may not change), as a suffix for its failure message.
std::string RegistryReason() {
  const std::string why = orn::platform::LastRegistryError();
  // An empty reason stays empty, so the message gets no dangling ": ".
  return why.empty() ? why : ": " + why;
}

// Separates a library entry that could not be called from an entry that was called and answered
// failure; both give status 4. result starts as kFail, so only a result the call sets to kOk
// counts as success.
int CallRegistration(const std::string& library, const char* entry) {
  ComResult result = orn::platform::kFail;
  orn::platform::ComponentStatus status =
      orn::platform::CallLibraryEntry(library, entry, &result);
  if (status != orn::platform::ComponentStatus::Ok) {
    std::fprintf(stderr, "velpoll: %s: %s%s\n", library.c_str(), orn::platform::ToString(status),
                 RegistryReason().c_str());
    return kExitNoControl;
  }
  if (result != orn::platform::kOk) {
    std::fprintf(stderr, "velpoll: %s answered 0x%08X%s\n", entry, static_cast<unsigned>(result),
                 RegistryReason().c_str());
    return kExitNoControl;
  }
  return kExitSuccess;
}

// Prints every event and remembers the completion the operation waits for.
class PrintingSink final : public orn::engine::IEventSink {
 public:
  explicit PrintingSink(int32_t completion) : completion_(completion) {}

  void* QueryInterface(std::string_view iid) override {
    if (iid != orn::platform::kIidUnknown && iid != orn::engine::kDiidPollingEngineEvents) return nullptr;
    return this;
  }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }

  // Prints the event's name, or Event and its number if unknown, followed by each argument's
  // integer. For example, OnPollingComplete with 70220000 prints "OnPollingComplete 70220000".
  // Only the awaited completion event with at least one argument records a result and ends the
  // wait.
  ComResult Invoke(int32_t dispid, const std::vector<Variant>& args) override {
    using namespace orn::engine;
    static const std::map<int32_t, const char*> names = {
        {kDispOnGatherComplete, "OnGatherComplete"}, {kDispOnPollingComplete, "OnPollingComplete"},
        {kDispOnInfoPosted, "OnInfoPosted"}, {kDispOnServerResponse, "OnServerResponse"}};
    auto name = names.find(dispid);
    std::string text = name != names.end() ? name->second : "Event" + std::to_string(dispid);
    for (const Variant& arg : args) text += " " + std::to_string(arg.integer);
    std::printf("%s\n", text.c_str());
    // Flushes each line so it appears as the event arrives, even when stdout is a pipe or file.
    std::fflush(stdout);
    if (dispid == completion_ && !args.empty()) result_ = args[0].integer;
    return orn::platform::kOk;
  }

  const std::optional<int32_t>& result() const { return result_; }

 private:
  int32_t completion_;
  std::optional<int32_t> result_;
};

// method is the dispid started, and completion is the dispid of the event that ends the wait for
// it.
struct Operation {
  int32_t method;
  int32_t completion;
};

// sync and process both end on OnPollingComplete. info and unknown words give nothing, and main
// tells them apart.
std::optional<Operation> OperationFor(const std::string& command) {
  using namespace orn::engine;
  if (command == "sync") return Operation{kDispSyncMessages, kDispOnPollingComplete};
  if (command == "gather") return Operation{kDispGatherSystemInfo, kDispOnGatherComplete};
  if (command == "post") return Operation{kDispPostSystemInfo, kDispOnInfoPosted};
  if (command == "process") return Operation{kDispProcessResponse, kDispOnPollingComplete};
  return std::nullopt;
}

// 70220000 gives 0, 70220021 gives 2, and any other code gives 1.
int ExitStatusFor(int32_t result) {
  if (result == orn::engine::kEngineSuccess) return kExitSuccess;
  if (result == orn::engine::kEngineNotDue) return kExitNotDue;
  return kExitEngineFailure;
}

// On failure the pointer is reset, so callers test it for null and exit with 4.
ComPtr<IPollingEngine> CreateControl() {
  ComPtr<IPollingEngine> control;
  orn::platform::ComponentStatus status = orn::platform::CreateInstance(
      orn::engine::kClsidPollingEngine, orn::engine::kIidPollingEngine, control.put());
  if (status != orn::platform::ComponentStatus::Ok) {
    std::fprintf(stderr, "velpoll: cannot create the polling engine: %s (try 'velpoll register')\n",
                 orn::platform::ToString(status));
    control.reset();
  }
  return control;
}

// Puts the properties in order and stops at the first one refused, which main turns into status
// 64.
bool SetProperties(IPollingEngine& control, const CommandLine& line) {
  for (const auto& [dispid, value] : line.properties) {
    ComResult result =
        control.Invoke(dispid, orn::engine::InvokeKind::PropertyPut, {value}, nullptr);
    if (result != orn::platform::kOk) {
      std::fprintf(stderr, "velpoll: property %d refused: 0x%08X\n", dispid,
                   static_cast<unsigned>(result));
      return false;
    }
  }
  return true;
}

// The two gets are not checked, and info always exits with 0.
int PrintInfo(IPollingEngine& control) {
  using namespace orn::engine;
  Variant mtm, os_name;
  control.Invoke(kDispMTM, InvokeKind::PropertyGet, {}, &mtm);
  control.Invoke(kDispOSName, InvokeKind::PropertyGet, {}, &os_name);
  std::printf("MTM %s\nOSName %s\n", mtm.text.c_str(), os_name.text.c_str());
  return kExitSuccess;
}

// Releases the control on a thread of its own. The release waits for a
// running worker; when that takes longer than the grace period, the process
// ends with the time-out's status instead of waiting on.
void ReleaseWithin(ComPtr<IPollingEngine> control, std::chrono::seconds grace) {
  // The event is shared with the thread so it stays valid even if this function never returns.
  // Moving the control into the thread lets its blocking release run there while this thread keeps
  // the clock.
  auto released = std::make_shared<orn::platform::ManualResetEvent>();
  std::thread releasing([control = std::move(control), released]() mutable {
    control.reset();
    released->Set();
  });
  if (released->WaitFor(grace)) {
    releasing.join();
    return;
  }
  std::fprintf(stderr, "velpoll: the engine did not stop within %lld seconds\n",
               static_cast<long long>(grace.count()));
  std::fflush(nullptr);
  // _Exit ends the process without returning, so the still-joinable releasing thread is never
  // destroyed, which would call std::terminate.
  std::_Exit(kExitNoAnswer);
}

using Clock = std::chrono::steady_clock;

// Bounds the whole run by --timeout, from its start: every wait of the
// platform layer (locks, busy stores) ends by the deadline, and should
// anything else still hold the process once the engine has had its grace to
// stop, the process ends all the same.
void BoundTheRun(Clock::time_point deadline, int timeout_seconds) {
  // From here on, the platform layer's waits end by the deadline, including those in registration.
  orn::platform::SetProcessWaitDeadline(deadline);
  std::thread([deadline, timeout_seconds] {
    // Wakes one second after ReleaseWithin would give up on a release started at the deadline.
    // With --timeout 2 the process ends at most 13 s after the start. Exiting earlier ends this
    // detached thread with the process.
    std::this_thread::sleep_until(deadline + kReleaseGrace + std::chrono::seconds(1));
    std::fprintf(stderr, "velpoll: no completion within %d seconds\n", timeout_seconds);
    std::fflush(nullptr);
    std::_Exit(kExitNoAnswer);
  }).detach();
}

// Runs the operation and releases the control while the loop still runs, so
// that a worker still running at a time-out reports into a live loop.
// deadline: when --timeout ends the wait (nothing: no limit).
int RunOperation(ComPtr<IPollingEngine> control, const Operation& operation, std::optional<Clock::time_point> deadline,
                 int timeout_seconds) {
  using namespace orn::engine;
  orn::engine::HostLoop loop;
  PrintingSink sink(operation.completion);
  // hosted is needed to set the dispatcher and events to advise the sink. If either is missing,
  // nothing is started.
  ComPtr<IHostedControl> hosted(static_cast<IHostedControl*>(control->QueryInterface(kIidHostedControl)));
  ComPtr<IEventSource> events(static_cast<IEventSource*>(control->QueryInterface(kIidEventSource)));
  uint32_t cookie = 0;
  if (!hosted || !events || events->Advise(&sink, &cookie) != orn::platform::kOk) {
    std::fprintf(stderr, "velpoll: the control offers no events\n");
    return kExitNoControl;
  }
  // The dispatcher is set before the method starts so that its events are delivered through this
  // loop.
  hosted->SetHostDispatcher(&loop);
  // The method's return value is not checked; the outcome arrives only as the completion event.
  control->Invoke(operation.method, InvokeKind::Method, {}, nullptr);
  // At least a millisecond: a wait of zero would have no limit.
  const auto wait = deadline ? std::max(std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()),
                                        std::chrono::milliseconds(1))
                             : std::chrono::milliseconds(0);
  bool answered = loop.RunUntil([&] { return sink.result().has_value(); }, wait);
  // Unadvise stops the engine from reaching the stack sink after it goes out of scope.
  events->Unadvise(cookie);
  hosted.reset();
  events.reset();
  if (!answered) {
    std::fprintf(stderr, "velpoll: no completion within %d seconds\n", timeout_seconds);
    // The control is released while loop is still alive. If the release outlasts the grace period,
    // ReleaseWithin ends the process with status 3 itself.
    ReleaseWithin(std::move(control), kReleaseGrace);
    return kExitNoAnswer;
  }
  control.reset();
  // The completion is recorded only with a value, so the dereference is covered by answered.
  return ExitStatusFor(*sink.result());
}

}  // namespace

int main(int argc, char** argv) {
  // Help is looked for before parsing, so "velpoll bogus --help" still prints the usage and exits
  // with 0.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return kExitSuccess;
    }
  }
  CommandLine line;
  if (std::optional<std::string> error = Parse(argc, argv, &line)) {
    std::fprintf(stderr, "velpoll: %s\n\n%s", error->c_str(), kUsage);
    return kExitUsage;
  }
  std::optional<Clock::time_point> deadline;
  // The deadline runs from here, so registration and the account change count against --timeout
  // too.
  if (line.timeout_seconds > 0) {
    deadline = Clock::now() + std::chrono::seconds(line.timeout_seconds);
    BoundTheRun(*deadline, line.timeout_seconds);
  }
  // register and unregister return before the account change below, so they keep the caller's
  // account.
  if (line.command == "register") return CallRegistration(LibraryPath(line), "DllRegisterServer");
  if (line.command == "unregister") return CallRegistration(LibraryPath(line), "DllUnregisterServer");

  std::optional<Operation> operation = OperationFor(line.command);
  // An operation word that is neither an engine operation nor info is a usage error, giving 64.
  if (!operation && line.command != "info") {
    std::fprintf(stderr, "velpoll: unknown operation '%s'\n\n%s", line.command.c_str(), kUsage);
    return kExitUsage;
  }
  // A failed registration stops the run with its own status, 4.
  if (line.register_first) {
    int registered = CallRegistration(LibraryPath(line), "DllRegisterServer");
    if (registered != kExitSuccess) return registered;
  }
  // Root does not write the machine's message folder: the service account does.
  orn::platform::AccountChangeResult account = orn::platform::ContinueAsServiceAccount();
  // Only a refusal stops the run, with status 5, before the control is created. Other outcomes
  // carry on under whatever account results.
  if (account.change == orn::platform::AccountChange::Refused) {
    std::fprintf(stderr, "velpoll: %s\n", account.reason.c_str());
    return kExitRefused;
  }
  ComPtr<IPollingEngine> control = CreateControl();
  if (!control) return kExitNoControl;
  if (!SetProperties(*control.get(), line)) return kExitUsage;
  // info needs only the created control and its two properties, and starts no method.
  if (!operation) return PrintInfo(*control.get());
  return RunOperation(std::move(control), *operation, deadline, line.timeout_seconds);
}
