/*
 * Tests the ornreg command line. Most tests call RunOrnreg in the test process, with string
 * streams for input and output. Where a crash or another user is needed, the tests run the built
 * program or a forked child instead. Each test checks the exit code, the message and what the
 * stores hold afterwards, read back through RegistryKey. The fixture's Sandbox supplies the paths
 * of the files the tests write.
 */
#include "tools/ornreg/ornreg_cli.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/testing/killed_at_write.h"
#include "platform/testing/sandbox.h"

namespace orn::regscript {
namespace {

using platform::Hive;
using platform::RegAccess;
using platform::RegistryKey;
using platform::RegStatus;
using ::testing::HasSubstr;
using ::testing::StartsWith;

struct Result {
  int exit_code;
  std::string out;
  std::string err;
};

class OrnregTest : public ::testing::Test {
 protected:
  // input becomes the program's standard input, which answers confirmation prompts such as "yes\n"
  // for delete.
  Result Run(std::vector<std::string> args, const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream out, err;
    int code = RunOrnreg(args, in, out, err);
    return {code, out.str(), err.str()};
  }

  // The file is written in binary mode so that CR LF line ends and UTF-16 bytes reach it
  // unchanged.
  std::string WriteFile(const std::string& name, const std::string& bytes) {
    std::string path = sandbox_.Path(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Returns "<no key>" or "<no value>" instead of failing, so one string comparison covers a
  // missing key, a missing value and the stored text.
  std::string ReadString(Hive hive, const std::string& path, const std::string& name) {
    RegistryKey key;
    std::string text;
    if (RegistryKey::Open(hive, path, RegAccess::Read, &key) != RegStatus::Ok) return "<no key>";
    if (key.ReadString(name, 1028, &text) != RegStatus::Ok) return "<no value>";
    return text;
  }

  orn::testing::Sandbox sandbox_;
};

TEST_F(OrnregTest, MalformedImportChangesNothingAndNamesTheLine) {
  ASSERT_EQ(Run({"add", "HKCU\\Software\\ORN", "/v", "kept", "/d", "old"}).exit_code, 0);
  const std::string file = WriteFile("bad.reg",
                                     "REGEDIT4\r\n"
                                     "[HKEY_CURRENT_USER\\Software\\ORN]\r\n"
                                     "\"kept\"=\"new\"\r\n"
                                     "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORN]\r\n"
                                     "\"x\"=hex:0g\r\n");
  Result result = Run({"import", file});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, file + ":5: bad hex byte \"0g\"\n");
  EXPECT_EQ(ReadString(Hive::CurrentUser, "Software\\ORN", "kept"), "old");
  EXPECT_EQ(ReadString(Hive::LocalMachine, "SOFTWARE\\ORN", "x"), "<no key>");
}

TEST_F(OrnregTest, ImportExportAndQueryThroughTheCommandLine) {
  const std::string file = WriteFile("in.reg",
                                     "Windows Registry Editor Version 5.00\n\n"
                                     "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORN\\Messaging\\OptIn]\n"
                                     "\"Check\"=dword:00000001\n"
                                     "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORN\\Messaging\\Text]\n"
                                     "\"Caption\"=\"Message Center\"\n");
  Result imported = Run({"import", file});
  EXPECT_EQ(imported.exit_code, 0) << imported.err;
  EXPECT_THAT(imported.out, HasSubstr(file));
  // With /s, a successful import prints nothing.
  EXPECT_EQ(Run({"import", "/s", file}).out, "");

  // Key names match whatever their case, and the output repeats the path as it was typed.
  Result query = Run({"query", "HKLM\\software\\orn\\messaging\\optin"});
  EXPECT_EQ(query.exit_code, 0);
  EXPECT_EQ(query.out, "HKLM\\software\\orn\\messaging\\optin\n    Check    REG_DWORD    0x1\n");
  // A key without values prints its name, a blank line, then each subkey as a full name.
  query = Run({"query", "HKEY_LOCAL_MACHINE\\SOFTWARE\\ORN\\Messaging"});
  EXPECT_EQ(query.out,
            "HKEY_LOCAL_MACHINE\\SOFTWARE\\ORN\\Messaging\n\n"
            "HKEY_LOCAL_MACHINE\\SOFTWARE\\ORN\\Messaging\\OptIn\n"
            "HKEY_LOCAL_MACHINE\\SOFTWARE\\ORN\\Messaging\\Text\n");

  const std::string exported = sandbox_.Path("out.reg");
  // Exporting, deleting the tree and importing the export again must bring back the stored values;
  // "/S" in upper case is accepted as well.
  ASSERT_EQ(Run({"export", exported, "HKLM\\SOFTWARE\\ORN", "/a"}).exit_code, 0);
  ASSERT_EQ(Run({"delete", "HKLM\\SOFTWARE\\ORN", "/f"}).exit_code, 0);
  EXPECT_EQ(ReadString(Hive::LocalMachine, "SOFTWARE\\ORN\\Messaging\\Text", "Caption"), "<no key>");
  ASSERT_EQ(Run({"import", "/S", exported}).exit_code, 0);
  EXPECT_EQ(ReadString(Hive::LocalMachine, "SOFTWARE\\ORN\\Messaging\\Text", "Caption"), "Message Center");
}

TEST_F(OrnregTest, AddAndDeleteValues) {
  const std::string key = "HKCU\\Software\\ORN\\Messaging";
  EXPECT_EQ(Run({"add", key, "/v", "MinInterval", "/t", "REG_DWORD", "/d", "0x10"}).exit_code, 0);
  EXPECT_EQ(Run({"add", key, "/v", "List", "/t", "reg_multi_sz", "/d", "a\\0b"}).exit_code, 0);
  EXPECT_EQ(Run({"add", key, "/ve", "/d", "default"}).exit_code, 0);
  EXPECT_EQ(Run({"query", key, "/v", "list"}).out, key + "\n    List    REG_MULTI_SZ    a\\0b\n");
  EXPECT_EQ(Run({"query", key, "/ve"}).out, key + "\n    (Default)    REG_SZ    default\n");

  // Adding a value that already exists fails without /f, and the message names that switch.
  Result again = Run({"add", key, "/v", "MinInterval", "/t", "REG_DWORD", "/d", "5"});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_THAT(again.err, HasSubstr("/f"));
  EXPECT_EQ(Run({"add", key, "/v", "MinInterval", "/t", "REG_DWORD", "/d", "5", "/f"}).exit_code, 0);
  EXPECT_EQ(Run({"query", key, "/v", "MinInterval"}).out, key + "\n    MinInterval    REG_DWORD    0x5\n");

  // The prompt's answer comes from input: "no" refuses with exit code 1 and keeps the value, while
  // "yes" deletes it. Deleting a value that is already gone fails even with /f.
  EXPECT_EQ(Run({"delete", key, "/v", "MinInterval"}, "no\n").exit_code, 1);
  EXPECT_EQ(Run({"query", key, "/v", "MinInterval"}).exit_code, 0);
  EXPECT_EQ(Run({"delete", key, "/v", "MinInterval"}, "yes\n").exit_code, 0);
  Result missing = Run({"query", key, "/v", "MinInterval"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_THAT(missing.err, HasSubstr("not found"));
  EXPECT_EQ(Run({"delete", key, "/v", "MinInterval", "/f"}).exit_code, 1);
}

TEST_F(OrnregTest, BadRequestsFailWithAMessage) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const std::vector<Case> cases = {
      {{}, "Usage"},
      {{"frobnicate"}, "unknown command"},
      {{"import", "/x", "a.reg"}, "unknown switch /x"},
      {{"import", sandbox_.Path("missing.reg")}, "cannot read"},
      {{"import"}, "expected one FILE"},
      {{"query", "HKEY_USERS\\x"}, "does not start with"},
      {{"query", "HKLM\\SOFTWARE\\Nothing"}, "not found"},
      {{"export", sandbox_.Path("x.reg"), "HKCU\\Software\\Nothing"}, "not found"},
      {{"add", "HKCU\\Software\\ORN", "/v", "n", "/t", "REG_DWORD", "/d", "4294967296"}, "not a number"},
      {{"add", "HKCU\\Software\\ORN", "/v", "n", "/t", "REG_BINARY", "/d", "abc"}, "hex digits"},
      {{"add", "HKCU\\Software\\ORN", "/v", "n", "/t", "REG_WHATEVER"}, "unknown type"},
      {{"add", "HKCU\\Software\\ORN", "/v", "n", "/ve"}, "not both"},
      {{"add", "HKCU\\Software\\ORN", "/v"}, "needs a value"},
  };
  // Every case must fail with a non-zero exit code and put its message on the error stream.
  for (const Case& c : cases) {
    Result result = Run(c.args);
    EXPECT_NE(result.exit_code, 0) << c.message;
    EXPECT_THAT(result.err, HasSubstr(c.message));
  }
  // A damaged store is named, and left as it is.
  std::filesystem::create_directories(std::filesystem::path(platform::UserRegistryStorePath()).parent_path());
  std::ofstream(platform::UserRegistryStorePath()) << "not a database, but someone's data";
  Result damaged = Run({"query", "HKCU\\Software"});
  EXPECT_EQ(damaged.exit_code, 1);
  EXPECT_THAT(damaged.err, HasSubstr("left as it is"));

  // --help exits with 0, and /? prints the usage text to the output stream.
  EXPECT_EQ(Run({"--help"}).exit_code, 0);
  EXPECT_THAT(Run({"/?"}).out, StartsWith("Usage"));
}

// The machine store is made unwritable, so an import touching both stores must fail with "access
// denied". It must write nothing to the user store either, and the machine value stays "1".
TEST_F(OrnregTest, ImportThatMayNotChangeTheMachineStoreChangesNothing) {
  ASSERT_EQ(Run({"add", "HKLM\\SOFTWARE\\ORN", "/v", "x", "/d", "1"}).exit_code, 0);
  const std::string file = WriteFile("mixed.reg",
                                     "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\ORN]\n\"user\"=\"1\"\n"
                                     "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORN]\n\"x\"=\"2\"\n");
  // The stores held open by this process are closed before their permissions change.
  platform::CloseRegistryStores();
  std::string user_value;
  // Permission bits do not stop root. As root, the import therefore runs in a forked child that
  // switches to another group and user. The sandbox, the file and the machine store's directory
  // are opened up so that this user can reach them.
  if (geteuid() == 0) {
    std::filesystem::permissions(sandbox_.root(), std::filesystem::perms(0755));
    std::filesystem::permissions(file, std::filesystem::perms(0644));
    std::filesystem::permissions(std::filesystem::path(platform::MachineRegistryStorePath()).parent_path(),
                                 std::filesystem::perms(01777));
    // Buffered output is flushed first so that the child does not write it a second time.
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
      Result result = Run({"import", file});
      bool denied = result.exit_code == 1 && result.err.find("access denied") != std::string::npos;
      if (!denied) std::fprintf(stderr, "import as a plain user: %d %s", result.exit_code, result.err.c_str());
      // Exit codes: 100 when switching user fails, 101 when the import did not fail with access
      // denied, 102 when the user value was written, and 0 when everything held.
      _exit(!denied ? 101 : ReadString(Hive::CurrentUser, "Software\\ORN", "user") == "<no key>" ? 0 : 102);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  } else {
    // When not running as root, a read-only machine store file is enough to deny the write.
    std::filesystem::permissions(platform::MachineRegistryStorePath(), std::filesystem::perms(0444));
    Result result = Run({"import", file});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_THAT(result.err, HasSubstr("access denied"));
    EXPECT_EQ(ReadString(Hive::CurrentUser, "Software\\ORN", "user"), "<no key>");
  }
  EXPECT_EQ(ReadString(Hive::LocalMachine, "SOFTWARE\\ORN", "x"), "1");
}

// An import of both stores killed before any of its writes leaves each
// store whole, the machine store never changed without the user store (the
// user store commits first), and the same import repeated completes it.
TEST_F(OrnregTest, ImportKilledAtAnyWriteLeavesEachStoreWholeUntilRepeated) {
  const std::string program = platform::JoinPath(orn::testing::BinDir(), "ornreg");
  const std::string file = WriteFile("both.reg",
                                     "REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORN\\Crash]\n\"a\"=\"new\"\n\"b\"=\"new\"\n"
                                     "[HKEY_CURRENT_USER\\Software\\ORN\\Crash]\n\"a\"=\"new\"\n\"b\"=\"new\"\n");
  const std::string old_values = WriteFile("old.reg",
                                           "REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORN\\Crash]\n\"a\"=\"old\"\n\"b\"=\"old\"\n"
                                           "[HKEY_CURRENT_USER\\Software\\ORN\\Crash]\n\"a\"=\"old\"\n\"b\"=\"old\"\n");
  // "old", "new", or "mixed" when the store holds a half-applied import.
  auto state = [&](Hive hive, const char* path) {
    std::string a = ReadString(hive, path, "a"), b = ReadString(hive, path, "b");
    return a == b ? a : "mixed";
  };
  int kills = 0;
  // Each round resets both stores to "old", then runs the program so that it is killed at its nth
  // write. nth grows until a run finishes before reaching the kill point.
  for (int nth = 1; nth < 1000; ++nth) {
    SCOPED_TRACE("killed at write " + std::to_string(nth));
    ASSERT_EQ(Run({"import", "/s", old_values}).exit_code, 0);
    // The stores are closed in this process before the child writes to them.
    platform::CloseRegistryStores();
    orn::testing::KillOutcome outcome = orn::testing::RunKilledAtWrite(program, {"import", "/s", file}, nth);
    ASSERT_NE(outcome, orn::testing::KillOutcome::Failed);
    const std::string machine = state(Hive::LocalMachine, "SOFTWARE\\ORN\\Crash");
    const std::string user = state(Hive::CurrentUser, "Software\\ORN\\Crash");
    EXPECT_NE(machine, "mixed");
    EXPECT_NE(user, "mixed");
    // Whichever write the kill hits, the machine store must never hold the new values while the
    // user store holds the old ones.
    EXPECT_FALSE(machine == "new" && user == "old");
    // Finished means the run got through all its writes before write nth. Both stores must then
    // hold the new values, and no larger nth needs trying.
    if (outcome == orn::testing::KillOutcome::Finished) {
      EXPECT_EQ(machine + "," + user, "new,new");
      break;
    }
    ++kills;
    // After a kill, running the same import again must complete both stores.
    ASSERT_EQ(Run({"import", "/s", file}).exit_code, 0);
    EXPECT_EQ(state(Hive::LocalMachine, "SOFTWARE\\ORN\\Crash") + "," + state(Hive::CurrentUser, "Software\\ORN\\Crash"),
              "new,new");
    platform::CloseRegistryStores();
  }
  // More than two killed rounds show that the import was cut off at several different writes, not
  // that the loop ended at once.
  EXPECT_GT(kills, 2);
}

TEST_F(OrnregTest, TheProgramRunsWithItsExitStatus) {
  const std::string program = platform::JoinPath(orn::testing::BinDir(), "ornreg");
  ASSERT_TRUE(std::filesystem::exists(program)) << program;
  // Runs the built program with args and discards its output. Returns the program's exit code, -1
  // when it did not exit normally, or 127 when execv failed.
  auto run = [&](std::vector<std::string> args) {
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (std::string& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      freopen("/dev/null", "w", stdout);
      freopen("/dev/null", "w", stderr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(run({"--help"}), 0);
  // A value added by the separate program is read back in this process from the same store.
  EXPECT_EQ(run({"add", "HKCU\\Software\\ORN", "/v", "from", "/d", "program"}), 0);
  EXPECT_EQ(ReadString(Hive::CurrentUser, "Software\\ORN", "from"), "program");
  // A missing key gives exit status 1 from the program itself.
  EXPECT_EQ(run({"query", "HKCU\\Software\\Missing"}), 1);
}

}  // namespace
}  // namespace orn::regscript
