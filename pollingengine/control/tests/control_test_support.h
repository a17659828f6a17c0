// Support for the control tests: a registered engine library in a sandbox, a
// host loop, and a sink that records the events it receives.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "platform/components.h"
#include "platform/registry.h"
#include "platform/testing/registry_values.h"
#include "platform/testing/sandbox.h"
#include "pollingengine/control/host_loop.h"
#include "pollingengine/control/polling_engine.h"

namespace orn::engine::testing {

inline std::string EngineLibrary() { return orn::testing::BinDir() + "/libVelPollingEngine.so"; }

inline platform::ComResult CallEngineEntry(const char* entry) {
  platform::ComResult result = platform::kFail;
  EXPECT_EQ(platform::CallLibraryEntry(EngineLibrary(), entry, &result), platform::ComponentStatus::Ok);
  return result;
}

// Keeps every event with its first argument (0 when it has none), in order.
class RecordingSink final : public IEventSink {
 public:
  void* QueryInterface(std::string_view iid) override {
    if (iid != platform::kIidUnknown && iid != kDiidPollingEngineEvents) return nullptr;
    return this;
  }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  platform::ComResult Invoke(int32_t dispid, const std::vector<Variant>& args) override {
    events.emplace_back(dispid, args.empty() ? 0 : args[0].integer);
    return platform::kOk;
  }
  bool Has(int32_t dispid) const {
    for (const auto& event : events) {
      if (event.first == dispid) return true;
    }
    return false;
  }

  std::vector<std::pair<int32_t, int32_t>> events;
};

// A control created by its class id, hosted on the test's loop with a sink.
struct HostedEngine {
  platform::ComPtr<IPollingEngine> control;
  RecordingSink sink;
  uint32_t cookie = 0;

  explicit HostedEngine(HostLoop& loop) {
    EXPECT_EQ(platform::CreateInstance(kClsidPollingEngine, kIidPollingEngine, control.put()),
              platform::ComponentStatus::Ok);
    if (!control) return;
    platform::ComPtr<IHostedControl> hosted(
        static_cast<IHostedControl*>(control->QueryInterface(kIidHostedControl)));
    platform::ComPtr<IEventSource> source(
        static_cast<IEventSource*>(control->QueryInterface(kIidEventSource)));
    EXPECT_TRUE(hosted && source);
    hosted->SetHostDispatcher(&loop);
    EXPECT_EQ(source->Advise(&sink, &cookie), platform::kOk);
  }
  ~HostedEngine() { control.reset(); }
};

using orn::testing::SetMachineString;

inline bool RunLoopUntil(HostLoop& loop, const std::function<bool()>& done) {
  return loop.RunUntil(done, std::chrono::seconds(20));
}

}  // namespace orn::engine::testing
