/*
 * Starts real child programs through StartProgram, StartCommandLine and ShellOpen, then checks
 * exit codes, argument passing, start failures, working folders, sessions, inherited descriptors,
 * waits, reaping, and how ShellOpen picks a program or the desktop opener. RunToEnd waits for a
 * launch and returns its exit code. AwaitFile polls for a file that a detached child writes.
 * WriteScript makes the small shell programs that stand in for real tools. ShellOpenTest puts a
 * private bin folder first on PATH, so only the scripts a test writes there can be found by name.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/files.h"
#include "platform/testing/sandbox.h"
#include "platform/tests/scoped_environment.h"

namespace orn::platform {
namespace {

using namespace std::chrono_literals;

// Upper bound on each wait for a child; a child that runs longer makes the wait fail instead of
// hanging the test.
constexpr auto kPatience = 10s;

// Returns the child's exit code, or -1 when the start failed or no exit code is known after
// waiting up to kPatience; a failed start also prints its system_code.
int RunToEnd(LaunchResult launch) {
  EXPECT_TRUE(launch.ok()) << "start failed: " << launch.system_code;
  if (!launch.ok()) return -1;
  EXPECT_TRUE(launch.process.WaitForExit(kPatience));
  return launch.process.exit_code().value_or(-1);
}

// Waits up to a few seconds for a file that a started program writes.
std::string AwaitFile(const std::string& path) {
  // A file counts as complete only once it ends in a newline, so a file caught half-written is
  // read again; after 500 rounds of 10 ms (about 5 s) the answer is an empty string.
  for (int i = 0; i < 500; ++i) {
    std::string bytes;
    if (ReadWholeFile(path, &bytes).ok() && !bytes.empty() && bytes.back() == '\n') return bytes;
    std::this_thread::sleep_for(10ms);
  }
  return {};
}

// The temporary ofstream is flushed and closed at the end of this statement, before the
// permissions change makes the script executable, readable and writable for its owner only.
void WriteScript(const std::string& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

TEST(ProcessTest, ReportsExitCodes) {
  EXPECT_EQ(RunToEnd(StartProgram("/bin/true", {})), 0);
  EXPECT_EQ(RunToEnd(StartCommandLine("exit 3")), 3);
  EXPECT_EQ(RunToEnd(StartProgram("true", {})), 0);  // found along PATH
  // A shell that kills itself with SIGTERM is reported the way shells report it: 128 plus the
  // signal number, 143 where SIGTERM is 15.
  EXPECT_EQ(RunToEnd(StartCommandLine("kill -TERM $$")), 128 + SIGTERM);
}

TEST(ProcessTest, PassesArgumentsUntouchedWithoutAShell) {
  // A shell would split, run or expand each part of this text. The child gets it twice, as $1 and
  // $2 with "sh" as $0, and exits 0 only if both copies match and there are exactly two, so each
  // copy reached it as one unchanged argument.
  const std::string tricky = "a b;$(touch /nonexistent)'\"*";
  EXPECT_EQ(RunToEnd(StartProgram("/bin/sh", {"-c", "test \"$1\" = \"$2\" && test $# = 2", "sh",
                                              tricky, tricky})),
            0);
}

TEST(ProcessTest, ReportsWhyAStartFailed) {
  LaunchResult missing = StartProgram("/no/such/program", {});
  EXPECT_FALSE(missing.ok());
  EXPECT_EQ(missing.system_code, ENOENT);

  orn::testing::Sandbox sandbox;
  std::string not_executable = sandbox.Path("plain.txt");
  std::ofstream(not_executable) << "text\n";
  LaunchResult refused = StartProgram(not_executable, {});
  EXPECT_FALSE(refused.ok());
  // A plain file without execute permission fails with EACCES rather than ENOENT.
  EXPECT_EQ(refused.system_code, EACCES);

  LaunchOptions options;
  options.working_folder = sandbox.Path("no-such-folder");
  // A missing working folder makes the start fail even though the program itself exists.
  EXPECT_FALSE(StartProgram("/bin/true", {}, options).ok());
}

TEST(ProcessTest, RelativeProgramPathsStartFromTheCallersFolder) {
  orn::testing::Sandbox sandbox;
  std::filesystem::create_directories(sandbox.Path("tools"));
  std::filesystem::create_directories(sandbox.Path("work"));
  // The script exits 0 only when its physical working folder equals its first argument.
  WriteScript(sandbox.Path("tools/check"), "[ \"$(pwd -P)\" = \"$1\" ]");
  std::filesystem::path previous = std::filesystem::current_path();
  // "./tools/check" resolves only from the sandbox root, which becomes the caller's folder here.
  // It does not resolve from the child's working folder "work", which has no tools folder.
  std::filesystem::current_path(sandbox.root());
  LaunchOptions options;
  options.working_folder = sandbox.Path("work");
  // canonical resolves symbolic links the way pwd -P does, so the two strings can match.
  std::string work = std::filesystem::canonical(options.working_folder).string();
  EXPECT_EQ(RunToEnd(StartProgram("./tools/check", {work}, options)), 0);
  std::filesystem::current_path(previous);
}

TEST(ProcessTest, HiddenProgramsGetTheirOwnSessionNoInputAndNoInheritedFiles) {
  orn::testing::Sandbox sandbox;
  int leaked = open("/dev/null", O_RDONLY);  // inheritable on purpose
  ASSERT_GE(leaked, 0);
  LaunchOptions options;
  options.working_folder = sandbox.root();
  // Exit 1 means field 6 of /proc/$$/stat, the session id, differs from the shell's own id, so the
  // child does not lead its own session. Exit 2 means a line could be read from standard input.
  // Exit 3 means the test's descriptor number is open in the child. Exit 4 means the working
  // folder is wrong.
  std::string check =
      "set -- $(cat /proc/$$/stat); [ \"$6\" = \"$$\" ] || exit 1; "
      "if read line; then exit 2; fi; "
      "[ -e /proc/$$/fd/" + std::to_string(leaked) + " ] && exit 3; "
      "[ \"$(pwd -P)\" = \"" + std::filesystem::canonical(sandbox.root()).string() + "\" ] || exit 4; "
      "exit 0";
  EXPECT_EQ(RunToEnd(StartCommandLine(check, options)), 0);
  // Closed only after the child has exited, so the descriptor stays open in the parent during the
  // check.
  close(leaked);
}

TEST(ProcessTest, WaitingEndsAtTheTimeoutOrTheStopEvent) {
  LaunchResult sleeper = StartProgram("/bin/sleep", {"30"});
  ASSERT_TRUE(sleeper.ok());
  // A 50 ms wait on a 30 s sleeper times out and leaves the exit code unknown.
  EXPECT_FALSE(sleeper.process.WaitForExit(50ms));
  EXPECT_FALSE(sleeper.process.exit_code());

  ManualResetEvent stop;
  std::thread setter([&] {
    std::this_thread::sleep_for(100ms);
    stop.Set();
  });
  auto started = std::chrono::steady_clock::now();
  // The event set after 100 ms ends the wait with false. The 5 s bound shows the wait did not run
  // until the sleeper ended.
  EXPECT_FALSE(sleeper.process.WaitForExitOrEvent(stop));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  setter.join();

  // The test ends the sleeper itself. A killed child is reported as 128 plus the signal number.
  kill(sleeper.process.id(), SIGKILL);
  EXPECT_TRUE(sleeper.process.WaitForExit(kPatience));
  EXPECT_EQ(sleeper.process.exit_code(), 128 + SIGKILL);

  ManualResetEvent never;
  LaunchResult quick = StartCommandLine("sleep 0.1; exit 7");
  ASSERT_TRUE(quick.ok());
  // With an event that is never set, only the child's exit after 0.1 s can end this wait, and that
  // exit answers true.
  EXPECT_TRUE(quick.process.WaitForExitOrEvent(never));
  EXPECT_EQ(quick.process.exit_code(), 7);
}

TEST(ProcessTest, WaitsForTheEndOfProcessesStartedElsewhere) {
  orn::testing::Sandbox sandbox;
  std::string id_file = sandbox.Path("id");
  // The shell leaves a sleeping grandchild behind and ends.
  EXPECT_EQ(RunToEnd(StartCommandLine("sleep 0.3 & echo $! > '" + id_file + "'")), 0);
  int id = std::stoi(AwaitFile(id_file));
  // A Process built from the id of a grandchild, which this test did not start and cannot collect
  // with waitpid.
  Process foreign(id);
  // Still inside its 0.3 s sleep, so a 10 ms wait fails.
  EXPECT_FALSE(foreign.WaitForExit(10ms));
  EXPECT_TRUE(foreign.WaitForExit(kPatience));
  EXPECT_FALSE(foreign.exit_code());  // only a parent learns that
}

TEST(ProcessTest, ProcessesNobodyWaitsForAreReaped) {
  int id = 0;
  {
    // The launch is dropped without any wait on it.
    LaunchResult launch = StartProgram("/bin/true", {});
    ASSERT_TRUE(launch.ok());
    id = launch.process.id();
  }
  // /proc/<id>/stat remains while the ended child is a zombie and disappears once it is reaped.
  // Its disappearance within about 5 s shows that the process was reaped.
  std::string stat_path = "/proc/" + std::to_string(id) + "/stat";
  bool gone = false;
  for (int i = 0; i < 500 && !gone; ++i) {
    gone = !std::filesystem::exists(stat_path);
    if (!gone) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(gone) << "process " << id << " left as a zombie";
}

class ShellOpenTest : public ::testing::Test {
 protected:
  orn::testing::Sandbox sandbox_;
  // Initialised after sandbox_, which is declared first, so the sandbox exists when Path is
  // called.
  std::string bin_ = sandbox_.Path("bin");
  std::string out_ = sandbox_.Path("out.txt");
  orn::testing::ScopedEnvironment environment_;

  void SetUp() override {
    std::filesystem::create_directory(bin_);
    // The private bin comes first, so scripts written there win, and the system folders keep
    // standard tools reachable.
    environment_.Set("PATH", bin_ + ":/usr/bin:/bin");
  }
  // A stand-in for the desktop's opener that records what it was given.
  void InstallOpener() {
    WriteScript(bin_ + "/xdg-open", "printf '%s|%s\\n' \"$#\" \"$1\" > '" + out_ + "'");
  }
};

TEST_F(ShellOpenTest, StartsProgramsDirectlyWithTheirOneParameter) {
  std::string program = sandbox_.Path("tool");
  WriteScript(program, "printf '%s|%s\\n' \"$#\" \"$1\" > '" + out_ + "'");
  ASSERT_TRUE(ShellOpen(program, "a b;c"));
  // "1|a b;c" shows the parameter arrived as one argument, with no splitting on the space or the
  // semicolon.
  EXPECT_EQ(AwaitFile(out_), "1|a b;c\n");

  std::filesystem::remove(out_);
  ASSERT_TRUE(ShellOpen(program));
  // Without a parameter the program receives no arguments at all.
  EXPECT_EQ(AwaitFile(out_), "0|\n");
}

TEST_F(ShellOpenTest, FindsProgramsByTheirOtherSpellingAlongPath) {
  WriteScript(bin_ + "/plmrrun", "printf '%s|%s\\n' \"$#\" \"$1\" > '" + out_ + "'");
  // The name is matched in lower case with its .exe ending dropped, so bin/plmrrun is found along
  // PATH.
  ASSERT_TRUE(ShellOpen("PLMRRUN.EXE", "-x"));
  EXPECT_EQ(AwaitFile(out_), "1|-x\n");
}

TEST_F(ShellOpenTest, FindsAProgramNamedWithItsFolderByItsOtherSpelling) {
  std::filesystem::create_directories(sandbox_.Path("Program Files/Tool"));
  WriteScript(sandbox_.Path("Program Files/Tool/upgrade"), "printf '%s|%s\\n' \"$#\" \"$1\" > '" + out_ + "'");
  ASSERT_TRUE(ShellOpen(sandbox_.Path("Program Files/Tool/upgrade.exe"), "upgrade.txt"));
  EXPECT_EQ(AwaitFile(out_), "1|upgrade.txt\n");
  // Matching ignores case in the file name while keeping the folder, which has a space in it.
  EXPECT_EQ(FindProgram(sandbox_.Path("Program Files/Tool/Upgrade.EXE")), sandbox_.Path("Program Files/Tool/upgrade"));
  // When no file matches, FindProgram answers an empty string.
  EXPECT_EQ(FindProgram(sandbox_.Path("Program Files/Tool/other.exe")), "");
}

TEST_F(ShellOpenTest, HandsAddressesAndDocumentsToTheDesktopOpener) {
  InstallOpener();
  // The address is handed to xdg-open as its only argument, and the parameter is not passed on.
  ASSERT_TRUE(ShellOpen("https://example.invalid/a?b=c&d", "ignored"));
  EXPECT_EQ(AwaitFile(out_), "1|https://example.invalid/a?b=c&d\n");

  std::filesystem::remove(out_);
  std::string document = sandbox_.Path("help.chm");
  std::ofstream(document) << "help\n";
  // A file that is not a program also goes to the opener, given as its full path.
  ASSERT_TRUE(ShellOpen(document));
  EXPECT_EQ(AwaitFile(out_), "1|" + document + "\n");
}

TEST_F(ShellOpenTest, FailsWhenNothingCanBeStarted) {
  EXPECT_FALSE(ShellOpen(""));
  EXPECT_FALSE(ShellOpen(sandbox_.Path("missing.exe")));
  EXPECT_FALSE(ShellOpen("no-such-program-anywhere"));
  // No desktop opener installed.
  environment_.Set("PATH", bin_);
  EXPECT_FALSE(ShellOpen("http://example.invalid/"));
}

// A NUL byte would cut the program's name, folder or an argument where the
// system reads it; nothing starts and the refusal is reported.
TEST_F(ShellOpenTest, RefusesTextsHoldingNul) {
  const std::string program = sandbox_.Path("tool");
  WriteScript(program, "exit 0");
  const std::string nul("\0", 1);
  LaunchOptions in_folder;
  // Cut at the NUL, this would name the sandbox root itself.
  in_folder.working_folder = sandbox_.Path("") + nul + "/etc";
  struct Case {
    const char* name;
    std::function<bool()> start;
  };
  // Cut at its NUL, each text still names something that could start. A successful start would
  // therefore show the text was cut, and failure shows it was refused.
  const Case cases[] = {
      {"program", [&] { return StartProgram(program + nul + "/etc/passwd", {}).ok(); }},
      {"argument", [&] { return StartProgram(program, {"a", "b" + nul + "c"}).ok(); }},
      {"working folder", [&] { return StartProgram(program, {}, in_folder).ok(); }},
      {"open target", [&] { return ShellOpen(program + nul + ",FILE"); }},
      {"open parameter", [&] { return ShellOpen(program, "x" + nul + "y"); }},
  };
  for (const Case& test : cases) {
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(test.start()) << test.name;
    // Each refusal must also write this message to standard error.
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("refused: a NUL byte"), std::string::npos) << test.name;
  }
  ::testing::internal::CaptureStderr();
  // The refusal is reported as EINVAL. The captured error output is only discarded to keep the
  // test output quiet.
  EXPECT_EQ(StartProgram(program, {"a" + nul}).system_code, EINVAL);
  ::testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace orn::platform
