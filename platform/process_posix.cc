#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/folders.h"
#include "platform/names.h"

extern char** environ;

namespace orn::platform {
namespace {

constexpr const char* kCommandInterpreter = "/bin/sh";
constexpr const char* kDesktopOpener = "xdg-open";

// Closes the descriptor when it goes out of scope.
struct FdCloser {
  void operator()(const int* fd) const {
    if (*fd >= 0) close(*fd);
    delete fd;
  }
};
using UniqueFd = std::unique_ptr<int, FdCloser>;

struct SpawnAttributes {
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  SpawnAttributes() {
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnAttributes() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

// The child starts with default signal handling and an empty signal mask;
// a hidden one in a session of its own, without terminal and without input.
// Only the standard descriptors (and a channel when given) are passed on.
void Prepare(const LaunchOptions& options, SpawnAttributes* spawn) {
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (options.hidden) {
    flags |= POSIX_SPAWN_SETSID;
    posix_spawn_file_actions_addopen(&spawn->actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  posix_spawnattr_setsigmask(&spawn->attributes, &none);
  posix_spawnattr_setsigdefault(&spawn->attributes, &all);
  posix_spawnattr_setflags(&spawn->attributes, flags);
  if (!options.working_folder.empty()) {
    posix_spawn_file_actions_addchdir_np(&spawn->actions, options.working_folder.c_str());
  }
  int first_closed = STDERR_FILENO + 1;
  if (options.channel_descriptor >= 0) {
    // The source is never kChannelDescriptor itself (see MessageChannel), so
    // the copy is made and loses close-on-exec.
    posix_spawn_file_actions_adddup2(&spawn->actions, options.channel_descriptor, kChannelDescriptor);
    first_closed = kChannelDescriptor + 1;
  }
  posix_spawn_file_actions_addclosefrom_np(&spawn->actions, first_closed);
}

// Hands the process to a thread that collects its exit status, so that a
// process nobody waits for does not stay behind as a zombie.
void ReapInBackground(int id) {
  try {
    std::thread([id] {
      while (waitpid(id, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the zombie stays until this process ends.
  }
}

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool HasUrlScheme(std::string_view target) {
  size_t colon = target.find(':');
  // One letter before the colon is a drive, not a scheme.
  if (colon == std::string_view::npos || colon < 2) return false;
  return std::all_of(target.begin(), target.begin() + static_cast<std::ptrdiff_t>(colon),
                     [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; }) &&
         std::isalpha(static_cast<unsigned char>(target.front()));
}

// A NUL byte would end the text where the system reads it, so the program
// started or the argument it gets would not be the one asked for: such a
// start is refused, and said so on the standard error output.
bool HoldsNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

bool RefusedForNul(const char* what, std::initializer_list<std::string_view> texts,
                   const std::vector<std::string>& arguments = {}) {
  bool nul = std::any_of(texts.begin(), texts.end(), HoldsNul) ||
             std::any_of(arguments.begin(), arguments.end(), [](const std::string& text) { return HoldsNul(text); });
  if (nul) std::fprintf(stderr, "%s refused: a NUL byte in the program's name, folder or arguments\n", what);
  return nul;
}

}  // namespace

std::string FindProgram(const std::string& name) {
  if (const size_t slash = name.rfind('/'); slash != std::string::npos) {
    if (IsExecutableFile(name)) return name;
    // A path written for the other OS ("/x/Helpwise/upgrade.exe") names the
    // program in this OS's spelling beside it ("/x/Helpwise/upgrade").
    const std::string file = name.substr(slash + 1);
    const std::string mapped = ProgramFileName(file);
    if (mapped == file || mapped.empty()) return {};
    const std::string beside = name.substr(0, slash + 1) + mapped;
    return IsExecutableFile(beside) ? beside : std::string();
  }
  std::vector<std::string> spellings = {name};
  std::string mapped = ProgramFileName(name);
  if (mapped != name) spellings.push_back(mapped);
  std::vector<std::string> folders = {GetFolder(Folder::Executable)};
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (!rest.empty()) {
    size_t colon = rest.find(':');
    std::string_view folder = rest.substr(0, colon);
    if (!folder.empty()) folders.emplace_back(folder);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  for (const std::string& folder : folders) {
    for (const std::string& spelling : spellings) {
      std::string candidate = JoinPath(folder, spelling);
      if (IsExecutableFile(candidate)) return candidate;
    }
  }
  return {};
}

namespace {

bool OpenWithDesktop(const std::string& target) {
  // A path that begins with "-" must not be taken for an option.
  std::string argument = target;
  if (!argument.empty() && argument.front() == '-') argument = "./" + argument;
  LaunchOptions options;
  options.hidden = false;
  return StartProgram(kDesktopOpener, {argument}, options).ok();
}

}  // namespace

Process::Process(int id) : id_(id) {}

Process::Process(Process&& other) noexcept
    : id_(std::exchange(other.id_, -1)), exit_code_(std::exchange(other.exit_code_, std::nullopt)) {}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    if (IsValid() && !exit_code_) ReapInBackground(id_);
    id_ = std::exchange(other.id_, -1);
    exit_code_ = std::exchange(other.exit_code_, std::nullopt);
  }
  return *this;
}

Process::~Process() {
  if (IsValid() && !exit_code_) ReapInBackground(id_);
}

bool Process::WaitForExit(std::chrono::milliseconds timeout) {
  if (!IsValid()) return false;
  if (exit_code_) return true;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  UniqueFd pidfd;
  for (;;) {
    int status = 0;
    pid_t done = waitpid(id_, &status, WNOHANG);
    if (done == id_) {
      exit_code_ = ExitCodeOf(status);
      return true;
    }
    // Not our child (or collected elsewhere): only its end can be seen.
    bool foreign = done < 0 && errno == ECHILD;
    if (foreign && kill(id_, 0) != 0 && errno == ESRCH) return true;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    if (!pidfd) pidfd.reset(new int(static_cast<int>(syscall(SYS_pidfd_open, id_, 0))));
    // Sleep until the process ends (the descriptor becomes readable), or
    // in short steps when this kernel offers no process descriptors.
    int slice = static_cast<int>(std::min<int64_t>(left.count(), *pidfd >= 0 ? 1000 : 20));
    if (*pidfd >= 0) {
      pollfd watch{*pidfd, POLLIN, 0};
      if (poll(&watch, 1, slice) > 0 && foreign) return true;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(slice));
    }
  }
}

bool Process::WaitForExitOrEvent(const ManualResetEvent& stop) {
  if (!IsValid()) return false;
  // Alternate between the process and the event; the slices grow so that a
  // short program is noticed at once and a long one costs few wake-ups.
  auto slice = std::chrono::milliseconds(1);
  for (;;) {
    if (WaitForExit(std::chrono::milliseconds(0))) return true;
    if (stop.WaitFor(slice)) return WaitForExit(std::chrono::milliseconds(0));
    slice = std::min(slice * 2, std::chrono::milliseconds(50));
  }
}

LaunchResult StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const LaunchOptions& options) {
  LaunchResult result;
  if (program.empty()) {
    result.system_code = ENOENT;
    return result;
  }
  if (RefusedForNul("Starting a program", {program, options.working_folder}, arguments)) {
    result.system_code = EINVAL;
    return result;
  }
  // A relative path names a file from the caller's folder, not from the
  // working folder the child changes to before it starts.
  std::string file = program;
  if (file.find('/') != std::string::npos && file.front() != '/') {
    std::error_code ignored;
    file = std::filesystem::absolute(file, ignored).string();
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  SpawnAttributes spawn;
  Prepare(options, &spawn);
  pid_t id = -1;
  // A name without a folder is looked up along PATH, as a command would be.
  bool search = program.find('/') == std::string::npos;
  int error = search ? posix_spawnp(&id, program.c_str(), &spawn.actions, &spawn.attributes,
                                    argv.data(), environ)
                     : posix_spawn(&id, file.c_str(), &spawn.actions, &spawn.attributes,
                                   argv.data(), environ);
  if (error != 0) {
    result.system_code = error;
    return result;
  }
  result.process = Process(id);
  return result;
}

LaunchResult StartCommandLine(const std::string& command_line, const LaunchOptions& options) {
  if (!IsExecutableFile(kCommandInterpreter)) {
    LaunchResult result;
    result.system_code = ENOENT;
    return result;
  }
  return StartProgram(kCommandInterpreter, {"-c", command_line}, options);
}

bool ShellOpen(const std::string& target, const std::string& parameter) {
  if (target.empty() || RefusedForNul("Opening", {target, parameter})) return false;
  if (HasUrlScheme(target)) return OpenWithDesktop(target);
  std::string program = FindProgram(target);
  if (!program.empty()) {
    LaunchOptions options;
    options.hidden = false;
    std::vector<std::string> arguments;
    if (!parameter.empty()) arguments.push_back(parameter);
    return StartProgram(program, arguments, options).ok();
  }
  std::error_code error;
  if (!std::filesystem::exists(target, error)) return false;
  return OpenWithDesktop(std::filesystem::absolute(target, error).string());
}

}  // namespace orn::platform
