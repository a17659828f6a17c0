// The service account: the system account that does the machine's shared
// work on an installed machine (the alert service and what it starts, the
// machine-wide server checks). Root never does that work itself, because it
// writes where the service account can write; a program that root starts for
// it goes on as the service account instead.
#pragma once

#include <string>

namespace orn::platform {

// Made by the package's installation, with its home below /var/lib/orn.
inline constexpr const char* kServiceAccountName = "_ornservice";

enum class AccountChange {
  Kept,     // not root, or not on an installed machine: nothing to change
  Changed,  // the process now runs as the service account
  Refused,  // root, but the switch failed: the process must not go on
};

struct [[nodiscard]] AccountChangeResult {
  AccountChange change = AccountChange::Kept;
  std::string reason;  // why it was refused
};

// For programs that do the machine's shared work: when started by root on an
// installed machine, the process drops root for good and continues as the
// service account (its groups, its home and a fresh environment of its own).
// Call it first, before anything is opened or loaded.
AccountChangeResult ContinueAsServiceAccount();

// The switch itself, for any account by name (used by the above and its
// tests): its user and group ids and supplementary groups, then HOME, USER,
// LOGNAME and the working folder; the caller's per-user places (XDG_*,
// TMPDIR) are cleared so that the account's own are used. Only root can.
AccountChangeResult SwitchToAccount(const std::string& name);

}  // namespace orn::platform
