/*
 * Lets a test running as root act as account 65534: a forked child drops its supplementary groups,
 * then switches group and user, runs a body and exits with its answer. PlantHostileForm uses that
 * child to leave a link, pipe, folder or file at a path, except the hard link, which this process
 * makes itself. MakeSharedFolder prepares a folder both accounts can write.
 */
#include "platform/testing/other_account.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace orn::testing {
namespace fs = std::filesystem;

std::string WhyNotAsOtherAccount() {
  return geteuid() == 0 ? std::string()
                        : "this test plants files as a second account and needs root (the test command runs as root)";
}

int RunAsOtherAccount(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return 100;
  if (child == 0) {
    // Groups are dropped first and the user is switched last, since after setuid the process no
    // longer has the privilege to change groups. Any failure exits with 100.
    if (setgroups(0, nullptr) != 0 || setgid(kOtherAccount) != 0 || setuid(kOtherAccount) != 0) _exit(100);
    _exit(body());
  }
  int status = 0;
  // A failed fork or a child that did not exit normally also answers 100.
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 100;
  return WEXITSTATUS(status);
}

const char* ToString(HostileForm form) {
  switch (form) {
    case HostileForm::SymbolicLink: return "symbolic link";
    case HostileForm::HardLink: return "hard link";
    case HostileForm::NamedPipe: return "named pipe";
    case HostileForm::Folder: return "folder";
    case HostileForm::OtherAccountsFile: return "another account's file";
  }
  // Reached only for a value outside the enum.
  return "";
}

bool PlantHostileForm(HostileForm form, const std::string& path, const std::string& victim) {
  // The kernel lets no other account make a hard link to a file it may not
  // write; what another account achieves on a machine that allows it is
  // planted here by this one.
  if (form == HostileForm::HardLink) return link(victim.c_str(), path.c_str()) == 0;
  return RunAsOtherAccount([&] {
    switch (form) {
      case HostileForm::SymbolicLink: return symlink(victim.c_str(), path.c_str()) == 0 ? 0 : 1;
      case HostileForm::NamedPipe: return mkfifo(path.c_str(), 0666) == 0 ? 0 : 1;
      case HostileForm::Folder:
        if (mkdir(path.c_str(), 0777) != 0) return 1;
        // The stream converts to false when opening or writing failed, which gives 1.
        return std::ofstream(path + "/inside") << "inside" ? 0 : 1;
      case HostileForm::OtherAccountsFile: {
        std::ofstream out(path, std::ios::binary);
        out << "theirs";
        // Closing before the check makes a failed flush show in the stream state.
        out.close();
        // Mode 0666 gives every account write access to the file, whatever the child's umask left.
        return out && chmod(path.c_str(), 0666) == 0 ? 0 : 1;
      }
      case HostileForm::HardLink: break;
    }
    return 1;
  }) == 0;
}

std::string MakeSharedFolder(const std::string& parent, const std::string& name) {
  std::error_code error;
  // Adds search permission for others on parent so the other account can reach the folder below
  // it. Errors are ignored throughout, and the path is answered even when nothing was made.
  fs::permissions(parent, fs::status(parent, error).permissions() | fs::perms::others_exec, error);
  const std::string folder = parent + "/" + name;
  fs::create_directories(folder, error);
  // The mode is set explicitly because create_directories applies the umask.
  fs::permissions(folder, fs::perms(0777), error);
  return folder;
}

}  // namespace orn::testing
