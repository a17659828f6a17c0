/*
 * Tests the service manager's database lock, its service configuration changes and its access
 * rules against a sandboxed registry, then drive-root mapping, disk-space queries and the locale
 * read from a relocated tree. The fixture writes a SysmonLog service key into the local-machine
 * hive before opening the manager, so each fixture test starts from a registry that holds that one
 * service. The test that acts as another account forks a child, drops its privileges there, and
 * reports each unmet expectation as one bit of the child's exit status.
 */
#include "platform/service_control.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/disk_space.h"
#include "platform/folders.h"
#include "platform/locale.h"
#include "platform/registry.h"
#include "platform/testing/registry_values.h"
#include "platform/testing/sandbox.h"

namespace orn::platform {
namespace {

class ServiceControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Seeds the service that the tests open by name, and writes it before the manager is opened.
    RegistryKey key = orn::testing::CreatedKey(Hive::LocalMachine, std::string(kServicesKey) + "\\SysmonLog");
    key.SetDword("Type", kServiceWin32OwnProcess);
    key.SetString("ObjectName", "NT Authority\\NetworkService");
    // An ASSERT in SetUp stops the test body from running if the manager cannot open.
    ASSERT_EQ(ServiceManager::Open(&manager_), ServiceError::Ok);
  }

  // Declared before manager_, so the sandbox is built first and destroyed last, since members are
  // destroyed in reverse order.
  orn::testing::Sandbox sandbox_;
  ServiceManager manager_;
};

TEST_F(ServiceControlTest, OneHolderAtATimeAndTheStatusNamesIt) {
  ServiceLockStatus status;
  ASSERT_EQ(manager_.QueryLockStatus(&status), ServiceError::Ok);
  EXPECT_FALSE(status.locked);

  ServiceDatabaseLock first, second;
  ASSERT_EQ(manager_.Lock(&first), ServiceError::Ok);
  // Only one holder at a time: while first holds the lock, a second Lock is refused instead of
  // waiting.
  EXPECT_EQ(manager_.Lock(&second), ServiceError::DatabaseLocked);
  ASSERT_EQ(manager_.QueryLockStatus(&status), ServiceError::Ok);
  EXPECT_TRUE(status.locked);
  EXPECT_FALSE(status.owner.empty());
  // The lock was taken a moment ago, so its reported age must be small.
  EXPECT_LT(status.duration_seconds, 60u);

  // Unlocking frees the database, so the status reads unlocked again and the refused object can
  // now take the lock.
  first.Unlock();
  ASSERT_EQ(manager_.QueryLockStatus(&status), ServiceError::Ok);
  EXPECT_FALSE(status.locked);
  EXPECT_EQ(manager_.Lock(&second), ServiceError::Ok);
}

TEST_F(ServiceControlTest, ChangesKeepWhatTheyDoNotName) {
  Service service;
  EXPECT_EQ(manager_.OpenService("NoSuchService", ServiceAccess::ChangeConfig, &service),
            ServiceError::ServiceDoesNotExist);
  // A backslash inside a service name is rejected as a name before any lookup.
  EXPECT_EQ(manager_.OpenService("a\\b", ServiceAccess::ChangeConfig, &service), ServiceError::InvalidName);
  ASSERT_EQ(manager_.OpenService("SysmonLog", ServiceAccess::QueryConfig, &service), ServiceError::Ok);
  ServiceConfigChange change;
  change.type = kServiceWin32OwnProcess | kServiceInteractiveProcess;
  // A handle opened only with QueryConfig may not change anything, even though the change itself
  // is valid.
  EXPECT_EQ(service.ChangeConfig(change), ServiceError::InvalidHandle);  // opened for reading

  ASSERT_EQ(manager_.OpenService("SysmonLog", ServiceAccess::ChangeConfig, &service), ServiceError::Ok);
  change.account = ".\\LocalSystem";
  ASSERT_EQ(service.ChangeConfig(change), ServiceError::Ok);
  ServiceConfig config;
  ASSERT_EQ(service.QueryConfig(&config), ServiceError::Ok);
  // The expected value is the two type flags set above, combined, while the account changes
  // alongside it.
  EXPECT_EQ(config.type, 0x110u);
  EXPECT_EQ(config.account, ".\\LocalSystem");
  change = ServiceConfigChange();
  change.type = kServiceInteractiveProcess;  // no process kind
  // Resetting change leaves only type named, and an interactive flag without a process kind is
  // rejected.
  EXPECT_EQ(service.ChangeConfig(change), ServiceError::InvalidParameter);
}

TEST_F(ServiceControlTest, AUserWhoMayNotChangeTheMachineStoreIsDenied) {
  // The child must call setuid, which only root may do.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  // Lets the child, running as another account, enter the sandbox.
  std::filesystem::permissions(sandbox_.root(), std::filesystem::perms(0755));
  // The registry folder open to all, as the registry's own test of a plain user does.
  std::filesystem::permissions(std::filesystem::path(MachineRegistryStorePath()).parent_path(),
                               std::filesystem::perms(01777));
  // Closes the registry stores before forking, so the child does not work through stores that root
  // opened and opens its own after dropping privileges.
  CloseRegistryStores();
  // Flushes stdio first, so buffered output is not written twice, once by each process.
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    // Groups and gid are dropped before uid, because after setuid the process can no longer change
    // them. Exit code 100 tells a failed drop apart from the check bits below.
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
    ServiceManager manager;
    ServiceDatabaseLock lock;
    Service service;
    // One bit per unmet expectation: 1 open, 2 lock allowed, 4 change access allowed, 8 read
    // access refused. The exit code is 0 only when every expectation held.
    int failed = 0;
    if (ServiceManager::Open(&manager) != ServiceError::Ok) failed |= 1;
    if (manager.Lock(&lock) != ServiceError::AccessDenied) failed |= 2;
    if (manager.OpenService("SysmonLog", ServiceAccess::ChangeConfig, &service) != ServiceError::AccessDenied) {
      failed |= 4;
    }
    if (manager.OpenService("SysmonLog", ServiceAccess::QueryConfig, &service) != ServiceError::Ok) failed |= 8;
    _exit(failed);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // WEXITSTATUS is only meaningful when the child exited normally.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(DiskSpaceTest, DriveCIsTheRootFileSystemUnlessConfigured) {
  orn::testing::Sandbox sandbox;
  EXPECT_EQ(DriveRootFolder("C:"), "/");
  EXPECT_EQ(DriveRootFolder("c"), "/");
  // Without configuration only C maps to a folder. "C:x" carries extra characters and is refused.
  EXPECT_EQ(DriveRootFolder("D:"), "");
  EXPECT_EQ(DriveRootFolder("C:x"), "");
  RegistryKey key = orn::testing::CreatedKey(Hive::LocalMachine, "SOFTWARE\\ORN\\Drives");
  key.SetString("D:", sandbox.root());
  // A configured drive letter matches in lower case and with a trailing backslash.
  EXPECT_EQ(DriveRootFolder("d:\\"), sandbox.root());

  DiskSpace space;
  ASSERT_TRUE(QueryDiskSpace(sandbox.root(), &space));
  EXPECT_GT(space.total_bytes, 0u);
  EXPECT_LE(space.available_bytes, space.total_bytes);
  int error = 0;
  // A missing path makes the query fail and leaves a nonzero error code.
  EXPECT_FALSE(QueryDiskSpace(sandbox.Path("missing"), &space, &error));
  EXPECT_NE(error, 0);
}

TEST(SystemLocaleTest, ARelocatedSystemReadsItsOwnLocaleFile) {
  orn::testing::Sandbox sandbox;
  // The fresh sandbox has no locale file, so no language is reported.
  EXPECT_EQ(SystemDefaultLocale().language, "");
  std::filesystem::create_directories(sandbox.Path("etc/default"));
  std::ofstream(sandbox.Path("etc/default/locale")) << "LANG=de_DE.UTF-8\n";
  LocaleCodes codes = SystemDefaultLocale();
  // The LANG value "de_DE.UTF-8" splits at the underscore into language and country, and the
  // encoding suffix is dropped.
  EXPECT_EQ(codes.language, "de");
  EXPECT_EQ(codes.country, "DE");
}

}  // namespace
}  // namespace orn::platform
