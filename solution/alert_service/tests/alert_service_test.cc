/*
 * Checks the alert service against the solution's own definition, which the fixture imports with
 * ornreg. The tests read the definition back, start and stop it with logman, and run ornalertd
 * until its action runs. One test checks the counter, percentage and firing rules directly.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/disk_space.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/testing/built_program.h"
#include "platform/testing/sandbox.h"
#include "solution/alert_service/alert_definitions.h"

namespace orn::alerts {
namespace {

namespace fs = std::filesystem;
using orn::testing::BinDir;
using orn::testing::RunBuiltProgram;

constexpr const char* kAlert = "HDD Alert 0921";

class AlertServiceTest : public ::testing::Test {
 protected:
  // Imports the solution's own alert definition.
  void ImportDefinition() {
    // Runs the built ornreg on the solution's .reg file; the single quotes keep the path one
    // argument. A nonzero status fails the test and shows ornreg's output.
    orn::testing::ProgramOutcome outcome = RunBuiltProgram(
        "ornreg", "import /s '" + orn::testing::SourceDir() + "/solution/res/soln0921.reg'", sandbox_.Path("out"));
    ASSERT_EQ(outcome.status, 0) << outcome.output;
  }
  orn::testing::Sandbox sandbox_;
};

TEST_F(AlertServiceTest, TheSolutionsDefinitionReadsAsAStoppedDiskSpaceAlert) {
  ImportDefinition();
  std::vector<AlertDefinition> alerts = ReadAlertDefinitions();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].name, kAlert);
  EXPECT_EQ(alerts[0].drive, "C:");
  EXPECT_EQ(alerts[0].threshold_percent, 10u);
  EXPECT_EQ(alerts[0].sample_seconds, 600u);
  EXPECT_EQ(alerts[0].repeat_seconds, 86400u);
  EXPECT_FALSE(alerts[0].running);
  EXPECT_EQ(ActionProgramPath(alerts[0].action),
            platform::GetFolder(platform::Folder::ProgramFiles) + "/ORN/SOLN0921/SOLN0921");
}

TEST_F(AlertServiceTest, LogmanStartsAndStopsAnAlertGivenAsOneParameterText) {
  ImportDefinition();
  struct Case {
    std::string arguments;
    int status;
    bool running;
  };
  // The cases run in order on the same alert, so each expected running value is what the cases
  // before it left. The unknown name (status 1) and the rejected verb (status 2) keep the running
  // state from the third case.
  const Case cases[] = {
      {"'start \"HDD Alert 0921\"'", 0, true},  // one parameter, as the open verb passes it
      {"stop 'HDD Alert 0921'", 0, false},
      {"START 'hdd alert 0921'", 0, true},      // names match without regard to case
      {"start 'No Such Alert'", 1, true},
      {"pause 'HDD Alert 0921'", 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    orn::testing::ProgramOutcome outcome = RunBuiltProgram("logman", c.arguments, sandbox_.Path("out"));
    EXPECT_EQ(outcome.status, c.status) << outcome.output;
    // The imported alert is the only one, so at(0) is the alert logman changed.
    EXPECT_EQ(ReadAlertDefinitions().at(0).running, c.running);
  }
}

TEST(AlertDefinitionTest, CountersAndSamplesDecideWhenTheActionRuns) {
  EXPECT_EQ(DriveOfCounter("\\LogicalDisk(C:)\\% Free Space"), "C:");
  EXPECT_EQ(DriveOfCounter("\\logicaldisk(d:)\\% free space"), "D:");
  EXPECT_EQ(DriveOfCounter("\\Processor(_Total)\\% Processor Time"), std::nullopt);
  EXPECT_EQ(FreePercent(99, 1000), 9u);
  EXPECT_EQ(FreePercent(5, 0), 0u);

  AlertDefinition alert;
  alert.threshold_percent = 10;
  alert.repeat_seconds = 100;
  AlertState state;
  struct Sample {
    uint32_t free_percent;
    int64_t at;
    bool fires;
  };
  // One AlertState carries over from sample to sample, so each result depends on the samples
  // before it.
  const Sample samples[] = {
      {50, 0, false}, {9, 10, true},   // falls under the threshold: fires
      {8, 20, false},                  // still low, within the repeat interval
      {8, 110, true},                  // the repeat interval has passed
      {10, 120, false},                // at the threshold is not under it
      {3, 130, true},                  // a new low spell fires at once
  };
  for (const Sample& sample : samples) {
    EXPECT_EQ(SampleFires(alert, sample.free_percent, sample.at, &state), sample.fires) << sample.at;
  }
}

TEST_F(AlertServiceTest, TheServiceStartsTheActionWithTheFreePercentageOnceTheAlertRuns) {
  ImportDefinition();
  // An action that records its argument, and a threshold no disk is under.
  std::string action = sandbox_.Path("action.sh");
  std::string fired = sandbox_.Path("fired.txt");
  // The script writes its first argument, the free percentage, to fired.txt.
  std::ofstream(action) << "#!/bin/sh\necho \"$1\" > '" << fired << "'\n";
  fs::permissions(action, fs::perms::owner_all);
  {
    platform::RegistryKey key;
    ASSERT_EQ(platform::RegistryKey::Open(platform::Hive::LocalMachine, std::string(kLogQueriesKey) + "\\" + kAlert,
                                          platform::RegAccess::Write, &key),
              platform::RegStatus::Ok);
    // No free percentage reaches 101, so every sample is under the threshold. The one-second
    // interval makes the first sample come soon after the start.
    key.SetDword("Threshold", 101);
    key.SetDword("Sample Interval", 1);
    key.SetString("Action", action);
  }
  platform::LaunchOptions options;
  platform::LaunchResult service =
      platform::StartProgram(BinDir() + "/ornalertd", {}, options);
  ASSERT_TRUE(service.ok());
  // A stopped alert must fire nothing; the 300 ms give the service time to read the definitions
  // first.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(fs::exists(fired));  // a stopped alert samples nothing

  ASSERT_EQ(RunBuiltProgram("logman", "start 'HDD Alert 0921'", sandbox_.Path("out")).status, 0);
  // Polls every 20 ms for at most 500 rounds, about ten seconds, until the action's file appears.
  for (int i = 0; i < 500 && !fs::exists(fired); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // SIGTERM ends the service's wait loop, and WaitForExit then sees it exit.
  kill(service.process.id(), SIGTERM);
  EXPECT_TRUE(service.process.WaitForExit(std::chrono::seconds(20)));
  ASSERT_TRUE(fs::exists(fired));
  std::string percent;
  std::ifstream(fired) >> percent;
  platform::DiskSpace space;
  ASSERT_TRUE(platform::QueryDiskSpace("/", &space));
  // Free space can change between the service's sample and this one, hence the tolerance of one
  // percent. The test takes / as the folder the service examines for C:.
  EXPECT_NEAR(std::stoi(percent), FreePercent(space.available_bytes, space.total_bytes), 1);
}

}  // namespace
}  // namespace orn::alerts
