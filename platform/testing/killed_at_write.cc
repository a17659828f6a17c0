/*
 * Runs a program under ptrace, stopping it at each system call entry and exit, and counts entries
 * into a fixed set of file-changing calls; on the nth entry it sends SIGKILL before the call runs.
 * The child asks to be traced and then execs, so its first stop is at the exec. The parent then
 * sets options and resumes the child one call at a time, passing ordinary signals through.
 */
#include "platform/testing/killed_at_write.h"

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <set>

namespace orn::testing {
namespace {

const std::set<long>& FileChangingCalls(FileChange counted) {
  static const std::set<long> any = {
      SYS_write,     SYS_pwrite64,  SYS_writev,    SYS_pwritev,  SYS_pwritev2, SYS_fsync,
      SYS_fdatasync, SYS_ftruncate, SYS_truncate,  SYS_rename,   SYS_renameat, SYS_renameat2,
      SYS_unlink,    SYS_unlinkat,  SYS_fallocate, SYS_sync_file_range,
  };
  static const std::set<long> renames = {SYS_rename, SYS_renameat, SYS_renameat2};
  // FileChange::Rename narrows the count to the three rename calls; every other value uses the
  // full set.
  return counted == FileChange::Rename ? renames : any;
}

// True when the stopped child is entering a call that changes a file.
bool EntersFileChange(pid_t child, FileChange counted) {
  __ptrace_syscall_info info{};
  // The request answers how many bytes of info are available, so zero or an error counts as no
  // match.
  if (ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) <= 0) return false;
  // Each call stops once on entry and once on exit; only entry stops count, so no call is counted
  // twice.
  return info.op == PTRACE_SYSCALL_INFO_ENTRY &&
         FileChangingCalls(counted).count(static_cast<long>(info.entry.nr)) > 0;
}

}  // namespace

KillOutcome RunKilledAtWrite(const std::string& program, const std::vector<std::string>& arguments, int nth,
                             FileChange counted) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // Flushes stdio so that buffered output is not duplicated in the forked child.
  std::fflush(nullptr);
  pid_t child = fork();
  if (child < 0) return KillOutcome::Failed;
  if (child == 0) {
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    execv(program.c_str(), argv.data());  // stops at the exec for the tracer
    // Reached only when exec fails. The parent's first wait then sees an exit rather than a stop,
    // and answers Failed.
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) return KillOutcome::Failed;
  // TRACESYSGOOD marks system call stops as SIGTRAP|0x80 so they can be told apart from real
  // signals. EXITKILL kills the child if the tracer dies first.
  ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  int seen = 0, pass_signal = 0;
  for (;;) {
    if (ptrace(PTRACE_SYSCALL, child, nullptr, pass_signal) != 0) break;
    pass_signal = 0;
    if (waitpid(child, &status, 0) != child) break;
    if (WIFEXITED(status) || WIFSIGNALED(status)) return KillOutcome::Finished;
    if (!WIFSTOPPED(status)) continue;
    // Any other stop is a signal delivery. That signal is handed back on the next resume, except a
    // plain SIGTRAP, which is dropped.
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      pass_signal = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
      continue;
    }
    // With nth 3, the first two matching entries only raise seen, and the third kills the child
    // before the call runs.
    if (EntersFileChange(child, counted) && ++seen == nth) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return KillOutcome::Killed;
    }
  }
  // Reached when resuming or waiting fails; the child is killed and reaped so that none is left
  // behind.
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
  return KillOutcome::Failed;
}

}  // namespace orn::testing
