// Test support: another local account, for facilities that files in shared
// folders reach. A test running as root forks a child that switches to the
// unprivileged account 65534 and plants there what a hostile person could:
// a symbolic link, a named pipe, a folder or a file of its own at a fixed
// name. These tests need root (the test command runs as root); without it
// RequireRoot fails them.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace orn::testing {

inline constexpr uid_t kOtherAccount = 65534;

// Empty when this process may act as another account, else why not (for the
// test's failure message).
std::string WhyNotAsOtherAccount();

// Runs body in a child switched to the other account (no supplementary
// groups); answers body's answer, or 100 when the switch failed.
int RunAsOtherAccount(const std::function<int()>& body);

// The forms another account may leave at a name in a folder it can write.
enum class HostileForm {
  SymbolicLink,       // a link, made by the other account, to the victim
  HardLink,           // a second name of the victim
  NamedPipe,          // a FIFO, made by the other account, that nobody reads
  Folder,             // a folder of the other account's, with a file in it
  OtherAccountsFile,  // a regular file of the other account's holding "theirs"
};
const char* ToString(HostileForm form);

// Plants the form at path (whose folder both may write) against the victim
// file (this account's, outside that folder). False when it could not.
bool PlantHostileForm(HostileForm form, const std::string& path, const std::string& victim);

// A folder below parent that this account and the other one may both write,
// as the shared message folder is (mode 0777; parent is made passable, the
// folders above it must be). Answers its path.
std::string MakeSharedFolder(const std::string& parent, const std::string& name);

}  // namespace orn::testing
