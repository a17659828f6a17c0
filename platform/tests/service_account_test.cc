#include "platform/service_account.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/folders.h"
#include "platform/testing/sandbox.h"
#include "platform/tests/scoped_environment.h"

namespace orn::platform {
namespace {

// Runs the check in a child process (a switch cannot be undone) and answers
// its exit status: 0 when every expectation of the child held.
int InChild(int (*check)()) {
  pid_t child = fork();
  if (child == 0) _exit(check());
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// The account every Debian system has, with no privileges.
constexpr const char* kPlainAccount = "nobody";

int SwitchesForGood() {
  setenv("XDG_RUNTIME_DIR", "/run/user/0", 1);
  setenv("TMPDIR", "/root/tmp", 1);
  AccountChangeResult result = SwitchToAccount(kPlainAccount);
  if (result.change != AccountChange::Changed) return 1;
  const passwd* nobody = getpwnam(kPlainAccount);
  if (!nobody || getuid() != nobody->pw_uid || geteuid() != nobody->pw_uid || getgid() != nobody->pw_gid) return 2;
  std::vector<gid_t> groups(static_cast<size_t>(getgroups(0, nullptr)) + 1);
  groups.resize(static_cast<size_t>(getgroups(static_cast<int>(groups.size()), groups.data())));
  for (gid_t group : groups) {
    if (group == 0) return 3;  // root's group is not kept
  }
  if (setuid(0) == 0 || seteuid(0) == 0) return 4;  // no way back
  if (std::string(std::getenv("HOME")) != nobody->pw_dir || std::string(std::getenv("USER")) != kPlainAccount) {
    return 5;
  }
  if (std::getenv("XDG_RUNTIME_DIR") || std::getenv("TMPDIR")) return 6;  // root's places are not used
  return 0;
}

int RefusesAMissingAccount() {
  AccountChangeResult result = SwitchToAccount("orn-no-such-account");
  return result.change == AccountChange::Refused && result.reason.find("does not exist") != std::string::npos &&
                 geteuid() == 0
             ? 0
             : 1;
}

TEST(ServiceAccountTest, RootBecomesTheAccountForGood) {
  if (geteuid() != 0) {
    EXPECT_EQ(SwitchToAccount(kPlainAccount).change, AccountChange::Refused) << "only root can switch";
    return;
  }
  EXPECT_EQ(InChild(SwitchesForGood), 0);
  EXPECT_EQ(InChild(RefusesAMissingAccount), 0);
}

TEST(ServiceAccountTest, ARelocatedTreeIsNotTheInstalledMachine) {
  orn::testing::Sandbox sandbox;
  EXPECT_FALSE(IsInstalledMachine());
  // Root working on a relocated tree (tests, the demo) keeps its account.
  EXPECT_EQ(ContinueAsServiceAccount().change, AccountChange::Kept);
}

}  // namespace
}  // namespace orn::platform
