/*
 * Drops a process started as root to a named account for good. The account's passwd entry is
 * copied out first. Supplementary groups, then group id, then user id are set in that order,
 * because once the user id is no longer root the group calls would be refused. Afterwards HOME,
 * USER and LOGNAME point at the account, the caller's per-user folder variables are removed, and
 * the working folder moves to the account's home. ContinueAsServiceAccount does this only when the
 * effective id is root and IsInstalledMachine holds.
 */
#include "platform/service_account.h"

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/folders.h"

namespace orn::platform {
namespace {

// The caller's own per-user places, which the new account must not use.
constexpr const char* kCallersPlaces[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                          "XDG_STATE_HOME",  "XDG_RUNTIME_DIR", "TMPDIR"};

AccountChangeResult Refused(std::string reason) { return {AccountChange::Refused, std::move(reason)}; }

std::string SystemText(const char* step) { return std::string(step) + ": " + std::strerror(errno); }

// The account's passwd entry, copied out of the library's static buffer.
struct Account {
  uid_t uid = 0;
  gid_t gid = 0;
  std::string name;
  std::string home;
};

bool LookUp(const std::string& name, Account* account) {
  std::vector<char> buffer(16384);
  passwd entry {};
  passwd* found = nullptr;
  // getpwnam_r returns 0 with found left null when no entry matches, so a failed call and a
  // missing account are both reported as missing. The entry's strings point into buffer, which is
  // why they are copied before it goes away.
  if (getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return false;
  *account = {found->pw_uid, found->pw_gid, found->pw_name, found->pw_dir ? found->pw_dir : "/"};
  return true;
}

}  // namespace

AccountChangeResult SwitchToAccount(const std::string& name) {
  Account account;
  if (!LookUp(name, &account)) return Refused("the account " + name + " does not exist");
  // An account with user id 0 would keep root's powers, so it is refused before any id changes.
  if (account.uid == 0) return Refused("the account " + name + " is root");
  if (initgroups(account.name.c_str(), account.gid) != 0) return Refused(SystemText("initgroups"));
  if (setgid(account.gid) != 0) return Refused(SystemText("setgid"));
  if (setuid(account.uid) != 0) return Refused(SystemText("setuid"));
  // setuid as root changes the real, effective and saved ids: there is no
  // way back, which the check makes sure of.
  if (setuid(0) == 0 || getuid() != account.uid || geteuid() != account.uid || getegid() != account.gid) {
    std::abort();
  }
  setenv("HOME", account.home.c_str(), 1);
  setenv("USER", account.name.c_str(), 1);
  setenv("LOGNAME", account.name.c_str(), 1);
  for (const char* variable : kCallersPlaces) unsetenv(variable);
  // A home that cannot be entered falls back to the root folder. The switch is refused only when
  // both fail, and by then the ids are already changed.
  if (chdir(account.home.c_str()) != 0 && chdir("/") != 0) return Refused(SystemText("chdir"));
  return {AccountChange::Changed, {}};
}

AccountChangeResult ContinueAsServiceAccount() {
  if (geteuid() != 0 || !IsInstalledMachine()) return {};
  AccountChangeResult result = SwitchToAccount(kServiceAccountName);
  // Only a refusal is reworded, by wrapping the inner text: "the account x is root" becomes
  // "started as root, ... (the account x is root); nothing was done".
  if (result.change == AccountChange::Refused) {
    result.reason = "started as root, this works as the service account " + std::string(kServiceAccountName) +
                    ", which cannot be used (" + result.reason + "); nothing was done";
  }
  return result;
}

}  // namespace orn::platform
