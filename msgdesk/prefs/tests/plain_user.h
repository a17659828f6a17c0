// Test support: runs checks as a user who may not change the machine's
// registry store, as a plain user of the system is.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/testing/sandbox.h"

namespace orn::prefs::testing_support {

inline constexpr uid_t kNobody = 65534;

// Runs checks (answering how many failed) as a plain user and answers their
// result; 100 when the user could not be taken on. As root this is the user
// "nobody" in a child process, given a registry store of its own beside the
// machine's; otherwise the machine store is made read-only for this process.
inline int RunAsPlainUser(const orn::testing::Sandbox& sandbox, const std::function<int()>& checks) {
  namespace fs = std::filesystem;
  const fs::path machine_store = platform::MachineRegistryStorePath();
  if (geteuid() != 0) {
    fs::permissions(machine_store, fs::perms(0444));
    platform::CloseRegistryStores();
    int failed = checks();
    fs::permissions(machine_store, fs::perms(0644));
    platform::CloseRegistryStores();
    return failed;
  }
  // Let the plain user reach the sandbox and keep its own store there.
  fs::permissions(sandbox.root(), fs::perms(0755));
  fs::permissions(machine_store.parent_path(), fs::perms(01777));
  for (fs::path folder = fs::path(sandbox.root()).parent_path(); folder != folder.root_path();
       folder = folder.parent_path()) {
    if (access(folder.c_str(), X_OK) == 0 && (fs::status(folder).permissions() & fs::perms::others_exec) ==
                                                 fs::perms::none) {
      std::fprintf(stderr, "%s is closed to other users: set TMPDIR to a folder they may enter\n", folder.c_str());
      return 100;
    }
  }
  platform::CloseRegistryStores();  // connections are not carried across fork
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(100);
    _exit(checks());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

}  // namespace orn::prefs::testing_support
