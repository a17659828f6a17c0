// A program that loads two component libraries shares the platform's
// process-wide objects with both: one named event per name, one registry
// store per hive, one idle-time source.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/components.h"
#include "platform/event.h"
#include "platform/registry.h"
#include "platform/testing/registry_values.h"
#include "platform/testing/sandbox.h"
#include "platform/tests/components/process_probe.h"

namespace orn::platform {
namespace {

using orn::testing::ProcessProbe;

class ProcessWideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"a", "b"}) {
      ComResult result = kFail;
      ASSERT_EQ(CallLibraryEntry(orn::testing::BinDir() + "/liborn_test_probe_" + name + ".so",
                                 "DllRegisterServer", &result),
                ComponentStatus::Ok);
      ASSERT_EQ(result, kOk);
    }
    ASSERT_EQ(CreateInstance(orn::testing::kProbeClsidA, orn::testing::kIidProcessProbe, a_.put()),
              ComponentStatus::Ok);
    ASSERT_EQ(CreateInstance(orn::testing::kProbeClsidB, orn::testing::kIidProcessProbe, b_.put()),
              ComponentStatus::Ok);
    ASSERT_EQ(a_->Name(), "a");
    ASSERT_EQ(b_->Name(), "b");
  }

  orn::testing::Sandbox sandbox_;
  ComPtr<ProcessProbe> a_;
  ComPtr<ProcessProbe> b_;
};

TEST_F(ProcessWideTest, EachNamedEventExistsOnce) {
  ManualResetEvent* shutdown = NamedEvent("Shutdown").get();
  ManualResetEvent* other = NamedEvent("Other").get();
  ASSERT_NE(shutdown, other);
  for (ProcessProbe* probe : {a_.get(), b_.get()}) {
    EXPECT_EQ(probe->NamedEvent("Shutdown"), shutdown) << probe->Name();
    EXPECT_EQ(probe->NamedEvent("Other"), other) << probe->Name();
  }
}

TEST_F(ProcessWideTest, EachHiveHasOneStore) {
  // A value written inside this thread's open transaction is visible only
  // through the same store connection; a library with a store of its own
  // would read the committed state, without it.
  const RegStatus status = RunInTransaction(Hive::LocalMachine, [&] {
    RegistryKey key = orn::testing::CreatedKey(Hive::LocalMachine, "SOFTWARE\\ORN\\Probe");
    EXPECT_EQ(key.SetString("Uncommitted", "seen"), RegStatus::Ok);
    for (ProcessProbe* probe : {a_.get(), b_.get()}) {
      EXPECT_EQ(probe->ReadMachineString("SOFTWARE\\ORN\\Probe", "Uncommitted"), "seen") << probe->Name();
    }
    return RegStatus::Ok;
  });
  EXPECT_EQ(status, RegStatus::Ok);
}

TEST_F(ProcessWideTest, TheIdleSourceIsInstalledOnce) {
  SetUserIdleSource([] { return 4321u; });
  EXPECT_EQ(a_->UserIdleSeconds(), 4321u);
  EXPECT_EQ(b_->UserIdleSeconds(), 4321u);
  SetUserIdleSource({});
  EXPECT_EQ(a_->UserIdleSeconds(), 0u);
  EXPECT_EQ(b_->UserIdleSeconds(), 0u);
}

}  // namespace
}  // namespace orn::platform
