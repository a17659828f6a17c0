/*
 * Tests the -install and -uninstall modes against the emulated service manager, registry import
 * tool and logman. The install is traced in this order: check that logman exists, lock the service
 * database, change the monitor service's configuration, unlock, import the solution's .reg file,
 * then start the alert through logman. Each test checks which of these steps ran, using the
 * service record, the recorded tool calls and the trace. A few tests call the service helpers
 * directly.
 */
#include "solution/core/alert_installer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/registry.h"
#include "platform/service_control.h"
#include "solution/core/tests/solution_fixture.h"

namespace orn::solution::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

class AlertInstallerTest : public SolutionFixture {
 protected:
  // Reads the service record back through the service manager, so a test can see whether the
  // install changed it.
  platform::ServiceConfig Record() {
    platform::ServiceManager manager;
    platform::Service service;
    platform::ServiceConfig config;
    EXPECT_EQ(platform::ServiceManager::Open(&manager), platform::ServiceError::Ok);
    EXPECT_EQ(manager.OpenService(kAlertServiceName, platform::ServiceAccess::QueryConfig, &service),
              platform::ServiceError::Ok);
    EXPECT_EQ(service.QueryConfig(&config), platform::ServiceError::Ok);
    return config;
  }

  void StopImportTool() {
    std::string pid = ReadTextFile(sandbox_.Path("import.pid"));
    // Kills the import tool by the pid it left, so that a sleeping import does not outlive the
    // test.
    if (!pid.empty()) kill(std::stoi(pid), SIGKILL);
  }
};

TEST_F(AlertInstallerTest, InstallWithoutLogmanTouchesNeitherTheServiceNorTheRegistry) {
  CreateServiceRecord();
  InstallImportTool();
  EXPECT_EQ(MakeApp("-install")->Run(), kResultRunCompleted);  // a failed mode leaves the code
  EXPECT_THAT(TraceText(), HasSubstr("[##FATAL##] File logman.exe does not exist. Not supported on Windows XP Home"));
  // Type 0x10 is the record as created; the successful install below turns it into 0x110.
  EXPECT_EQ(Record().type, 0x10u);
  EXPECT_TRUE(ImportCalls().empty());
}

TEST_F(AlertInstallerTest, InstallConfiguresTheServiceImportsTheDefinitionAndStartsTheAlert) {
  CreateServiceRecord();
  InstallLogman();
  InstallImportTool();
  EXPECT_EQ(MakeApp("-install")->Run(), kResultRunCompleted);
  platform::ServiceConfig config = Record();
  // The install adds the 0x100 bit to the type, runs the service as local system and sets start
  // type 3.
  EXPECT_EQ(config.type, 0x110u);
  EXPECT_EQ(config.account, ".\\LocalSystem");
  EXPECT_EQ(config.start_type, 3u);
  EXPECT_THAT(ImportCalls(), ElementsAre("import /s " + folder() + "soln0921.reg"));
  EXPECT_THAT(LogmanCalls(), ElementsAre("start \"HDD Alert 0921\""));
  std::string trace = TraceText();
  for (const char* line : {"[##DEBUG##] Install Alert", "[##DEBUG##] Database Locked",
                           "[ INTERNAL] Service Configuration successfully changed", "[##DEBUG##] Database Unlocked",
                           "[##DEBUG##] ornreg import /s \"", "[##DEBUG##] Installation complete"}) {
    EXPECT_THAT(trace, HasSubstr(line));
  }
  // The lock was given back.
  platform::ServiceManager manager;
  // A fresh manager handle sees the lock state from outside the app's own handle.
  platform::ServiceManager::Open(&manager);
  platform::ServiceLockStatus status;
  ASSERT_EQ(manager.QueryLockStatus(&status), platform::ServiceError::Ok);
  EXPECT_FALSE(status.locked);
}

TEST_F(AlertInstallerTest, ASlowImportIsWaitedForAtMostFiveSeconds) {
  CreateServiceRecord();
  InstallLogman();
  // The import sleeps 60 seconds. Waiting between 5 and 50 seconds shows that the install used a
  // bounded wait rather than waiting for the tool to end, and it still went on to start the alert.
  InstallImportTool(/*sleep_seconds=*/60);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(MakeApp("-install")->Run(), kResultRunCompleted);
  auto waited = std::chrono::steady_clock::now() - start;
  StopImportTool();
  EXPECT_GE(waited, std::chrono::seconds(5));
  EXPECT_LT(waited, std::chrono::seconds(50));
  EXPECT_THAT(LogmanCalls(), ElementsAre("start \"HDD Alert 0921\""));
  EXPECT_THAT(TraceText(), HasSubstr("Installation complete"));
}

TEST_F(AlertInstallerTest, ADatabaseLockedByAnotherProcessIsReportedWithItsOwnerAndChangesNothing) {
  CreateServiceRecord();
  InstallLogman();
  InstallImportTool();
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  platform::CloseRegistryStores();
  // A child process takes the database lock. The ready pipe reports whether it got the lock, and
  // the release pipe keeps it holding until the install has run.
  pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    platform::ServiceManager manager;
    platform::ServiceDatabaseLock lock;
    bool locked = platform::ServiceManager::Open(&manager) == platform::ServiceError::Ok &&
                  manager.Lock(&lock) == platform::ServiceError::Ok;
    char byte = locked ? 1 : 0;
    (void)!write(ready[1], &byte, 1);
    (void)!read(release[0], &byte, 1);
    _exit(0);
  }
  char locked = 0;
  // Blocks until the child has tried to lock; without this the install could run before the lock
  // is held.
  ASSERT_EQ(read(ready[0], &locked, 1), 1);
  ASSERT_EQ(locked, 1);

  // The install finds the lock held, traces the owner and how many seconds it has been held, and
  // gives up: the type stays 0x10 and nothing is imported.
  EXPECT_EQ(MakeApp("-install")->Run(), kResultRunCompleted);
  (void)!write(release[1], "x", 1);
  waitpid(holder, nullptr, 0);

  std::string trace = TraceText();
  EXPECT_THAT(trace, HasSubstr("[##FATAL##] LockServiceDatabase - Database Locked. Getting more information"));
  EXPECT_THAT(trace, HasSubstr("[ INTERNAL] Locked by: "));
  EXPECT_THAT(trace, HasSubstr(" seconds\n"));
  EXPECT_THAT(trace, HasSubstr("[##FATAL##] Could not lock database"));
  EXPECT_EQ(Record().type, 0x10u);
  EXPECT_TRUE(ImportCalls().empty());
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

TEST_F(AlertInstallerTest, AMissingServiceIsLoggedAndTheDatabaseUnlocked) {
  InstallLogman();
  std::unique_ptr<SolutionApp> app = StartedApp();
  // No service record is created, so OpenService fails and the call returns false; the unlock must
  // still happen on that path.
  EXPECT_FALSE(ConfigureMonitorService(trace_));
  std::string trace = TraceText();
  EXPECT_THAT(trace, HasSubstr("[##FATAL##] Could not OpenService - Performance Logs and Alerts"));
  EXPECT_THAT(trace, HasSubstr(
                         "[##FATAL##] ERROR_SERVICE_DOES_NOT_EXIST - The specified service does not exist. \r\n"));
  EXPECT_THAT(trace, HasSubstr("[##DEBUG##] Database Unlocked"));
  app->UnregisterComponentDll();
}

TEST_F(AlertInstallerTest, UninstallTellsTheUserEvenWhenLogmanCannotStart) {
  // Without logman the stop fails and is traced, yet message 9201 is still shown to the user.
  EXPECT_EQ(MakeApp("-uninstall")->Run(), kResultRunCompleted);
  EXPECT_THAT(TraceText(), HasSubstr("[ INTERNAL] Start uninstall procedure"));
  EXPECT_THAT(TraceText(), HasSubstr("[##ERROR##] Could not stop alert!"));
  EXPECT_THAT(ShownMessages(), ElementsAre("9201||0|OK||||0"));

  InstallLogman();
  ui_.plain_messages.clear();
  // With logman installed, the same mode runs logman stop on the alert's name.
  EXPECT_EQ(MakeApp("-uninstall")->Run(), kResultRunCompleted);
  EXPECT_THAT(LogmanCalls(), ElementsAre("stop \"HDD Alert 0921\""));
}

TEST(ServiceErrorTextTest, EachErrorHasTheTextOfItsCall) {
  using platform::ServiceError;
  // Errors without a text of their own get a fallback with the number, which differs by call:
  // "Unknown error: 1016" for OpenService, a ChangeService form for ChangeServiceConfig.
  EXPECT_EQ(OpenServiceErrorText(ServiceError::AlreadyExists),
            "Error 183: Cannot create a file when that file already exists.");
  EXPECT_EQ(OpenServiceErrorText(ServiceError::RegistryIoFailed), "Unknown error: 1016");
  EXPECT_EQ(ChangeServiceConfigErrorText(ServiceError::InvalidParameter),
            "ChangeServiceConfig - A parameter that was specified is invalid.");
  EXPECT_EQ(ChangeServiceConfigErrorText(ServiceError::DatabaseLocked),
            "ChangeServiceConfig - Unknown error in ChangeService - 1055");
}

}  // namespace
}  // namespace orn::solution::testing
