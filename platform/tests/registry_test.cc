/*
 * Tests the registry layer, which keeps keys and typed values in SQLite stores on disk, one for
 * the user and one for the machine. The tests cover how values of each type come back, how names
 * match, how keys and values are deleted, how transactions nest and undo, and how threads, forked
 * children and separate helper processes share a store. The RegistryTest fixture gives each test
 * its own Sandbox. CreateKey, RunInChild, RunAsReaderWhoMayNotWrite and AsAnotherClient are the
 * helpers the tests combine. RunInChild calls CloseRegistryStores before forking so the child
 * opens its own connections, and tests call that function between steps to force a fresh open.
 * Later tests check file modes, the copy published for readers without write access, lock waits,
 * change marks and damaged stores.
 */
#include "platform/registry.h"

#include <fcntl.h>
#include <grp.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/folders.h"
#include "platform/testing/sandbox.h"
#include "platform/wait_deadline.h"

namespace orn::platform {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Copies the text's bytes as given. A plain string literal passed here stops at its first zero, so
// the cases build std::string with an explicit length: std::string("text\0", 5) gives five bytes
// ending in a zero.
std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Reads in binary mode, so zero bytes and non-text content come back unchanged for byte-for-byte
// comparison.
std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Starts the registry_writer helper writing count values tagged tag.
pid_t StartRegistryWriter(const char* tag, int count) {
  // The helper is looked up beside the test executable. If it is missing, that is recorded as a
  // failure, but the fork still happens and the child's exec then fails.
  const std::string helper = JoinPath(GetFolder(Folder::Executable), "registry_writer");
  EXPECT_TRUE(std::filesystem::exists(helper)) << helper;
  pid_t child = fork();
  if (child == 0) {
    execl(helper.c_str(), helper.c_str(), tag, std::to_string(count).c_str(), static_cast<char*>(nullptr));
    // Runs only when exec failed. _exit skips the forked copy's atexit handlers and buffered
    // output, and status 127 makes EndedWell answer false.
    _exit(127);
  }
  return child;
}

// Blocks until the child ends. The answer is true only for a normal exit with status 0, so a child
// killed by a signal or exiting non-zero counts as failed.
bool EndedWell(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class RegistryTest : public ::testing::Test {
 protected:
  // Records a test failure, with the last registry error, when creation fails, but still returns
  // the key object.
  RegistryKey CreateKey(Hive hive, std::string_view path) {
    RegistryKey key;
    EXPECT_EQ(RegistryKey::Create(hive, path, &key), RegStatus::Ok) << LastRegistryError();
    return key;
  }

  // Constructed before each test and destroyed after it; tests use its root() and Path() for their
  // own files.
  orn::testing::Sandbox sandbox_;
};

// Every value type, including an empty binary value and a type number outside the named ones, must
// come back with exactly the stored type and bytes.
TEST_F(RegistryTest, ValuesOfEveryTypeReadBackAsStored) {
  RegistryKey key = CreateKey(Hive::LocalMachine, "SOFTWARE\\ORN\\Types");
  struct Case {
    const char* name;
    RegValue value;
  };
  // The unterminated case shows that a String without its terminating zero is kept as given. The
  // multi case ends its list with two zeros.
  const std::vector<Case> cases = {
      {"sz", {RegType::String, Bytes(std::string("text\0", 5))}},
      {"unterminated", {RegType::String, Bytes("12/01/2026 10:00")}},
      {"expand", {RegType::ExpandString, Bytes(std::string("%TEMP%\\x\0", 9))}},
      {"multi", {RegType::MultiString, Bytes(std::string("a\0bc\0\0", 6))}},
      {"dword", {RegType::Dword, {0x78, 0x56, 0x34, 0x12}}},
      {"qword", {RegType::Qword, {1, 2, 3, 4, 5, 6, 7, 8}}},
      {"binary", {RegType::Binary, {0, 255, 0, 7}}},
      {"empty binary", {RegType::Binary, {}}},
      {"odd type", {static_cast<RegType>(0x0f), {9}}},
  };
  // ASSERT stops at the first refused write, so the later reads are not blamed for it.
  for (const Case& c : cases) ASSERT_EQ(key.SetValue(c.name, c.value), RegStatus::Ok) << c.name;
  CloseRegistryStores();  // read back through a fresh connection
  RegistryKey reopened;
  ASSERT_EQ(RegistryKey::Open(Hive::LocalMachine, "SOFTWARE\\ORN\\Types", RegAccess::Read, &reopened), RegStatus::Ok);
  for (const Case& c : cases) {
    RegValue read;
    ASSERT_EQ(reopened.GetValue(c.name, &read), RegStatus::Ok) << c.name;
    EXPECT_EQ(read.type, c.value.type) << c.name;
    EXPECT_EQ(read.data, c.value.data) << c.name;
  }
}

TEST_F(RegistryTest, TypedSettersAndReaders) {
  RegistryKey key = CreateKey(Hive::CurrentUser, "Software\\ORN\\Messaging");
  ASSERT_EQ(key.SetString("s", "hello"), RegStatus::Ok);
  ASSERT_EQ(key.SetString("e", "%PATH%", RegType::ExpandString), RegStatus::Ok);
  ASSERT_EQ(key.SetDword("d", 0xDEADBEEF), RegStatus::Ok);
  ASSERT_EQ(key.SetQword("q", 0x0102030405060708ULL), RegStatus::Ok);
  ASSERT_EQ(key.SetMultiString("m", {"one", "two"}), RegStatus::Ok);
  ASSERT_EQ(key.SetBinary("short", {0x2a, 0x01}), RegStatus::Ok);

  std::string text;
  // A capacity of 6 is exactly enough for hello: five characters plus the terminating zero.
  EXPECT_EQ(key.ReadString("s", 6, &text), RegStatus::Ok);
  EXPECT_EQ(text, "hello");
  EXPECT_EQ(key.ReadString("e", 64, &text), RegStatus::Ok);
  EXPECT_EQ(text, "%PATH%");  // never expanded
  uint32_t dword = 0;
  EXPECT_EQ(key.ReadDword("d", &dword), RegStatus::Ok);
  EXPECT_EQ(dword, 0xDEADBEEFu);
  EXPECT_EQ(key.ReadDword("short", &dword), RegStatus::Ok);  // shorter data reads zero-filled
  // The stored bytes 0x2a and 0x01 fill the low bytes and the rest reads as zero, giving 0x012a.
  EXPECT_EQ(dword, 0x012au);
  // The eight bytes of a qword do not fit in four, so the read reports MoreData rather than
  // truncating.
  EXPECT_EQ(key.ReadDword("q", &dword), RegStatus::MoreData);
  uint64_t qword = 0;
  EXPECT_EQ(key.ReadQword("q", &qword), RegStatus::Ok);
  EXPECT_EQ(qword, 0x0102030405060708ULL);
  std::vector<std::string> texts;
  EXPECT_EQ(key.ReadMultiString("m", &texts), RegStatus::Ok);
  EXPECT_THAT(texts, ElementsAre("one", "two"));

  // Typed readers check the stored type: a dword is not read as text, and a plain string is not
  // read as a multi-string.
  EXPECT_EQ(key.ReadString("d", 64, &text), RegStatus::WrongType);
  EXPECT_EQ(key.ReadMultiString("s", &texts), RegStatus::WrongType);
  EXPECT_EQ(key.ReadDword("missing", &dword), RegStatus::NotFound);
  // An empty element is refused. In the layout of the multi case, a\0bc\0\0, an empty element
  // would put two zeros in a row, which is the same as the end of the list.
  EXPECT_EQ(key.SetMultiString("m", {"a", ""}), RegStatus::InvalidArgument);
}

// Text values and every name must be valid UTF-8, and a refused write must leave nothing under
// that name.
TEST_F(RegistryTest, TextThatIsNotUtf8IsRefusedAndNothingWritten) {
  RegistryKey key = CreateKey(Hive::CurrentUser, "Software\\ORN\\Texts");
  const std::string latin1 = "caf\xE9";  // a Latin-1 e-acute, not UTF-8
  struct Case {
    const char* what;
    std::string name;
    RegValue value;
  };
  // The multi-string case puts the bad text after a valid element, so every element is checked,
  // not only the first.
  const std::vector<Case> cases = {
      {"string", "s", {RegType::String, Bytes(latin1 + std::string(1, '\0'))}},
      {"expandable string", "e", {RegType::ExpandString, Bytes(latin1)}},
      {"multi-string", "m", {RegType::MultiString, Bytes("ok\0" + latin1 + std::string(2, '\0'))}},
      {"value name", latin1, {RegType::Dword, {1, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(key.SetValue(c.name, c.value), RegStatus::InvalidArgument) << c.what;
    RegValue read;
    // NotFound here shows that the refused SetValue wrote nothing.
    EXPECT_EQ(key.GetValue(c.name, &read), RegStatus::NotFound) << c.what;
  }
  EXPECT_EQ(key.SetString("s", latin1), RegStatus::InvalidArgument);
  RegistryKey sub;
  // Key names are checked too, both for a subkey and for a component inside a full path.
  EXPECT_EQ(key.CreateSubKey(latin1, &sub), RegStatus::InvalidArgument);
  EXPECT_EQ(RegistryKey::Create(Hive::CurrentUser, "Software\\" + latin1, &sub), RegStatus::InvalidArgument);
  // UTF-8 text and bytes that are not text are stored as given.
  EXPECT_EQ(key.SetString("s", "caf\xC3\xA9"), RegStatus::Ok);
  EXPECT_EQ(key.SetBinary("b", Bytes(latin1)), RegStatus::Ok);
  std::vector<std::string> names;
  ASSERT_EQ(key.EnumValues(&names), RegStatus::Ok);
  // Only the two accepted values exist, listed in the order they were first written.
  EXPECT_THAT(names, ElementsAre("s", "b"));
}

// ReadString's capacity counts the terminating zero. 1027 characters fit in 1028, while 1028
// characters need 1029, whether or not the zero was stored.
TEST_F(RegistryTest, StringReadsNeedRoomForTheTerminatingZero) {
  RegistryKey key = CreateKey(Hive::LocalMachine, "SOFTWARE\\ORN\\Messaging\\Text");
  const std::string fits(1027, 'a'), too_long(1028, 'b');
  ASSERT_EQ(key.SetString("fits", fits), RegStatus::Ok);
  ASSERT_EQ(key.SetString("too long", too_long), RegStatus::Ok);
  // Stored without the terminating zero: reads the same.
  ASSERT_EQ(key.SetValue("raw fits", {RegType::String, Bytes(fits)}), RegStatus::Ok);
  ASSERT_EQ(key.SetValue("raw too long", {RegType::String, Bytes(too_long)}), RegStatus::Ok);

  // Set to a marker so the test can see that a MoreData read leaves the output untouched.
  std::string text = "unchanged";
  EXPECT_EQ(key.ReadString("fits", 1028, &text), RegStatus::Ok);
  EXPECT_EQ(text, fits);
  EXPECT_EQ(key.ReadString("raw fits", 1028, &text), RegStatus::Ok);
  EXPECT_EQ(text, fits);
  text = "unchanged";
  EXPECT_EQ(key.ReadString("too long", 1028, &text), RegStatus::MoreData);
  EXPECT_EQ(key.ReadString("raw too long", 1028, &text), RegStatus::MoreData);
  EXPECT_EQ(text, "unchanged");

  // The raw call: MoreData reports the size and copies nothing.
  std::vector<char> buffer(1028, 'x');
  uint32_t size = static_cast<uint32_t>(buffer.size());
  RegType type = RegType::None;
  EXPECT_EQ(key.QueryValue("too long", &type, buffer.data(), &size), RegStatus::MoreData);
  // 1029 is the 1028 characters plus the zero SetString stored. The buffer still starts with its
  // fill byte x, so nothing was copied.
  EXPECT_EQ(size, 1029u);
  EXPECT_EQ(buffer[0], 'x');
  size = 0;
  // A null buffer with size 0 asks only for the size and type: 1027 characters plus the zero gives
  // 1028.
  EXPECT_EQ(key.QueryValue("fits", &type, nullptr, &size), RegStatus::Ok);
  EXPECT_EQ(size, 1028u);
  EXPECT_EQ(type, RegType::String);
  size = static_cast<uint32_t>(buffer.size());
  EXPECT_EQ(key.QueryValue("fits", &type, buffer.data(), &size), RegStatus::Ok);
  // Building a std::string from the raw buffer relies on the copied terminating zero. It fits,
  // because the size needed equals the buffer's size.
  EXPECT_EQ(std::string(buffer.data()), fits);
}

// A setting read as a text: what cannot be read as one gives the fallback.
TEST_F(RegistryTest, StringOrGivesTheFallbackForWhatCannotBeRead) {
  RegistryKey key = CreateKey(Hive::LocalMachine, "SOFTWARE\\ORN\\Messaging");
  ASSERT_EQ(key.SetString("set", "value"), RegStatus::Ok);
  ASSERT_EQ(key.SetString("empty", ""), RegStatus::Ok);
  ASSERT_EQ(key.SetDword("number", 7), RegStatus::Ok);
  // Sixty-four characters need 65 bytes with the zero, one more than the capacity 64 used below,
  // so this value reads as the fallback.
  ASSERT_EQ(key.SetString("long", std::string(64, 'x')), RegStatus::Ok);
  // Never opened; StringOr on it must give the fallback rather than fail.
  const RegistryKey closed;
  const struct {
    const RegistryKey& key;
    const char* name;
    std::string expected;
  } cases[] = {{key, "set", "value"},       {key, "empty", ""},          {key, "missing", "fallback"},
               {key, "number", "fallback"}, {key, "long", "fallback"},   {closed, "set", "fallback"}};
  for (const auto& c : cases) EXPECT_EQ(c.key.StringOr(c.name, 64, "fallback"), c.expected) << c.name;
  // Without a fallback argument, a missing value reads as the empty string.
  EXPECT_EQ(key.StringOr("missing", 64), "");
}

// Names of keys and values compare without case. A write through a differently cased name replaces
// the value but keeps the first spelling and its place in enumeration order.
TEST_F(RegistryTest, NamesMatchWithoutCaseAndKeepTheirSpelling) {
  RegistryKey key = CreateKey(Hive::LocalMachine, "SOFTWARE\\ORN\\Messaging\\OptIn");
  ASSERT_EQ(key.SetDword("Upgrades", 1), RegStatus::Ok);
  ASSERT_EQ(key.SetDword("Check", 1), RegStatus::Ok);
  ASSERT_EQ(key.SetDword("UPGRADES", 0), RegStatus::Ok);  // replaces, keeps name and place

  RegistryKey lower;
  // Lower case throughout and a trailing backslash still open the same key.
  ASSERT_EQ(RegistryKey::Open(Hive::LocalMachine, "software\\orn\\messaging\\optin\\", RegAccess::Read, &lower),
            RegStatus::Ok);
  uint32_t value = 7;
  EXPECT_EQ(lower.ReadDword("upgrades", &value), RegStatus::Ok);
  EXPECT_EQ(value, 0u);
  std::vector<std::string> names;
  ASSERT_EQ(lower.EnumValues(&names), RegStatus::Ok);
  // Upgrades stays first and keeps its spelling, although it was last written as UPGRADES.
  EXPECT_THAT(names, ElementsAre("Upgrades", "Check"));

  CreateKey(Hive::LocalMachine, "software\\orn\\Messaging\\Text");  // existing parents keep their spelling
  RegistryKey orn;
  ASSERT_EQ(RegistryKey::Open(Hive::LocalMachine, "Software\\ORN", RegAccess::Read, &orn), RegStatus::Ok);
  RegistryKey messaging;
  ASSERT_EQ(orn.OpenSubKey("MESSAGING", RegAccess::Read, &messaging), RegStatus::Ok);
  ASSERT_EQ(messaging.EnumSubKeys(&names), RegStatus::Ok);
  EXPECT_THAT(names, ElementsAre("OptIn", "Text"));

  RegistryKey bad;
  // The doubled backslash makes an empty path component, which is refused.
  EXPECT_EQ(RegistryKey::Open(Hive::LocalMachine, "SOFTWARE\\\\ORN", RegAccess::Read, &bad),
            RegStatus::InvalidArgument);
  // A path component of 256 characters is refused.
  EXPECT_EQ(RegistryKey::Create(Hive::LocalMachine, "SOFTWARE\\" + std::string(256, 'k'), &bad),
            RegStatus::InvalidArgument);
}

// The empty name addresses the key's default value. It is absent until set and is listed as an
// empty string once it exists.
TEST_F(RegistryTest, DefaultValueHasTheEmptyName) {
  RegistryKey key = CreateKey(Hive::LocalMachine, "SOFTWARE\\ORN\\Messaging\\Path");
  std::string text;
  EXPECT_EQ(key.ReadString("", 261, &text), RegStatus::NotFound);
  ASSERT_EQ(key.SetString("", "/opt/orn"), RegStatus::Ok);
  EXPECT_EQ(key.ReadString("", 261, &text), RegStatus::Ok);
  EXPECT_EQ(text, "/opt/orn");
  std::vector<std::string> names;
  ASSERT_EQ(key.EnumValues(&names), RegStatus::Ok);
  EXPECT_THAT(names, ElementsAre(""));
}

TEST_F(RegistryTest, DeletingKeysAndValues) {
  RegistryKey messaging = CreateKey(Hive::CurrentUser, "Software\\ORN\\Messaging");
  RegistryKey deep = CreateKey(Hive::CurrentUser, "Software\\ORN\\Messaging\\A\\B");
  ASSERT_EQ(deep.SetString("v", "x"), RegStatus::Ok);
  ASSERT_EQ(messaging.SetString("keep", "x"), RegStatus::Ok);

  // Value names match without case, so a second delete finds nothing.
  EXPECT_EQ(messaging.DeleteValue("KEEP"), RegStatus::Ok);
  EXPECT_EQ(messaging.DeleteValue("keep"), RegStatus::NotFound);
  // Removes A together with its subkey B and B's value; the name a matches A.
  EXPECT_EQ(messaging.DeleteSubKeyTree("a"), RegStatus::Ok);
  RegistryKey gone;
  EXPECT_EQ(RegistryKey::Open(Hive::CurrentUser, "Software\\ORN\\Messaging\\A\\B", RegAccess::Read, &gone),
            RegStatus::NotFound);
  // A failed Open leaves the output key not open.
  EXPECT_FALSE(gone.IsOpen());
  // A handle to a deleted key answers NotFound and writes nothing.
  std::string text;
  EXPECT_EQ(deep.ReadString("v", 16, &text), RegStatus::NotFound);
  EXPECT_EQ(deep.SetString("w", "y"), RegStatus::NotFound);
  std::vector<std::string> names;
  EXPECT_EQ(deep.EnumValues(&names), RegStatus::NotFound);

  // The lower-case path matches, and repeating the delete finds nothing left.
  EXPECT_EQ(RegistryKey::DeleteTree(Hive::CurrentUser, "software\\orn"), RegStatus::Ok);
  EXPECT_EQ(RegistryKey::DeleteTree(Hive::CurrentUser, "Software\\ORN"), RegStatus::NotFound);
  // An empty path names the hive's root. DeleteTree refuses it for both hives rather than emptying
  // the hive.
  EXPECT_EQ(RegistryKey::DeleteTree(Hive::CurrentUser, ""), RegStatus::InvalidArgument);
  EXPECT_EQ(RegistryKey::DeleteTree(Hive::ClassesRoot, ""), RegStatus::InvalidArgument);
}

// Keys created under ClassesRoot appear under the machine hive's Software\Classes, matched without
// case, and deleting them there empties ClassesRoot.
TEST_F(RegistryTest, ClassesRootIsTheMachineClassesKey) {
  RegistryKey via_classes = CreateKey(Hive::ClassesRoot, "OrnMessaging.Center\\CLSID");
  ASSERT_EQ(via_classes.SetString("", "{0B6D46F0-CD5A-4089-BE34-1B879023811C}"), RegStatus::Ok);
  RegistryKey via_machine;
  ASSERT_EQ(RegistryKey::Open(Hive::LocalMachine, "Software\\Classes\\ornmessaging.center\\clsid", RegAccess::Read,
                              &via_machine),
            RegStatus::Ok);
  std::string text;
  EXPECT_EQ(via_machine.ReadString("", 64, &text), RegStatus::Ok);
  EXPECT_EQ(text, "{0B6D46F0-CD5A-4089-BE34-1B879023811C}");

  EXPECT_EQ(RegistryKey::DeleteTree(Hive::LocalMachine, "SOFTWARE\\Classes\\OrnMessaging.Center"), RegStatus::Ok);
  RegistryKey root;
  ASSERT_EQ(RegistryKey::Open(Hive::ClassesRoot, "", RegAccess::Read, &root), RegStatus::Ok);
  std::vector<std::string> names;
  ASSERT_EQ(root.EnumSubKeys(&names), RegStatus::Ok);
  // Empty because this sandbox's classes root held only the key deleted above.
  EXPECT_TRUE(names.empty());
}

// A key opened for reading refuses every change with AccessDenied. Deleting a value that does not
// exist is also denied rather than answered NotFound.
TEST_F(RegistryTest, KeyOpenedForReadingRefusesChanges) {
  CreateKey(Hive::CurrentUser, "Software\\ORN");
  RegistryKey key;
  ASSERT_EQ(RegistryKey::Open(Hive::CurrentUser, "Software\\ORN", RegAccess::Read, &key), RegStatus::Ok);
  RegistryKey sub;
  EXPECT_EQ(key.SetString("x", "y"), RegStatus::AccessDenied);
  EXPECT_EQ(key.DeleteValue("x"), RegStatus::AccessDenied);
  EXPECT_EQ(key.CreateSubKey("PELLAR", &sub), RegStatus::AccessDenied);
}

// Reads of a store that does not exist yet answer NotFound, both for a named key and for a hive
// root, and must not create the store's file.
TEST_F(RegistryTest, ReadsOfAStoreNotYetWrittenFindNothingAndCreateNothing) {
  RegistryKey key;
  EXPECT_EQ(RegistryKey::Open(Hive::CurrentUser, "Software\\ORN", RegAccess::Read, &key), RegStatus::NotFound);
  EXPECT_EQ(RegistryKey::Open(Hive::LocalMachine, "", RegAccess::Read, &key), RegStatus::NotFound);
  EXPECT_FALSE(std::filesystem::exists(UserRegistryStorePath()));
  EXPECT_FALSE(std::filesystem::exists(MachineRegistryStorePath()));
}

// After one write, the user store and its -wal file must both have mode 0600 exactly. The loop
// also requires the -wal file to exist.
TEST_F(RegistryTest, UserStoreIsPrivateToItsUser) {
  CreateKey(Hive::CurrentUser, "Software\\ORN\\PELLAR").SetDword("ShowPrivacyDlg", 0);
  for (const std::string& file : {UserRegistryStorePath(), UserRegistryStorePath() + "-wal"}) {
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0) << file;
    EXPECT_EQ(info.st_mode & 0777, 0600u) << file;
  }
}

// Opening the machine hive for writing fills the shell folders key with the common application
// data folder.
TEST_F(RegistryTest, MachineStoreNamesTheCommonApplicationDataFolder) {
  RegistryKey key;
  ASSERT_EQ(RegistryKey::Open(Hive::LocalMachine, "", RegAccess::Write, &key), RegStatus::Ok);
  RegistryKey shell_folders;
  ASSERT_EQ(RegistryKey::Open(Hive::LocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                              RegAccess::Write, &shell_folders),
            RegStatus::Ok);
  std::string folder;
  ASSERT_EQ(shell_folders.ReadString("Common AppData", 512, &folder), RegStatus::Ok);
  EXPECT_EQ(folder, GetFolder(Folder::CommonAppData));

  // A changed value is put right the next time the store is opened for writing.
  ASSERT_EQ(shell_folders.SetString("Common AppData", "/elsewhere"), RegStatus::Ok);
  CloseRegistryStores();
  // Upper-case SOFTWARE here and the lower-case value name below also exercise matching without
  // case.
  ASSERT_EQ(RegistryKey::Open(Hive::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                              RegAccess::Read, &shell_folders),
            RegStatus::Ok);
  ASSERT_EQ(shell_folders.ReadString("common appdata", 512, &folder), RegStatus::Ok);
  EXPECT_EQ(folder, GetFolder(Folder::CommonAppData));
}

// RunInTransaction commits the callback's writes when it returns Ok. When it returns any other
// status, it undoes them all and passes that status on.
TEST_F(RegistryTest, TransactionsCommitOrUndoAllTheirWrites) {
  RegistryKey key = CreateKey(Hive::CurrentUser, "Software\\ORN\\Messaging");
  RegStatus status = RunInTransaction(Hive::CurrentUser, [&] {
    EXPECT_EQ(key.SetString("width", "640"), RegStatus::Ok);
    EXPECT_EQ(key.SetString("height", "480"), RegStatus::Ok);
    return RegStatus::WrongType;  // any failure undoes both
  });
  EXPECT_EQ(status, RegStatus::WrongType);
  std::vector<std::string> names;
  ASSERT_EQ(key.EnumValues(&names), RegStatus::Ok);
  // Both writes were undone, so the key has no values.
  EXPECT_TRUE(names.empty());

  status = RunInTransaction(Hive::CurrentUser, [&] {
    EXPECT_EQ(key.SetString("width", "640"), RegStatus::Ok);
    // A failed inner transaction undoes only its own writes.
    EXPECT_EQ(RunInTransaction(Hive::CurrentUser, [&] {
                key.SetString("x", "1");
                return RegStatus::NotFound;
              }),
              RegStatus::NotFound);
    // The outer result is the status of this write, so the commit depends on it.
    return key.SetString("height", "480");
  });
  EXPECT_EQ(status, RegStatus::Ok);
  ASSERT_EQ(key.EnumValues(&names), RegStatus::Ok);
  // The x from the failed inner transaction is absent, while both outer writes remain.
  EXPECT_THAT(names, ElementsAre("width", "height"));
}

// Four threads each create the same key and write 25 values in a transaction, so all 4 * 25 = 100
// values must be present with no thread reporting a failure.
TEST_F(RegistryTest, ThreadsShareTheStoresSafely) {
  constexpr int kThreads = 4, kValues = 25;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      RegistryKey key;
      if (RegistryKey::Create(Hive::CurrentUser, "Software\\ORN\\Threads", &key) != RegStatus::Ok) ++failures;
      RegStatus status = RunInTransaction(Hive::CurrentUser, [&] {
        for (int i = 0; i < kValues; ++i) {
          RegStatus written = key.SetDword("t" + std::to_string(t) + "-" + std::to_string(i), static_cast<uint32_t>(i));
          // Returning the first failure ends the transaction and undoes that thread's earlier
          // writes.
          if (written != RegStatus::Ok) return written;
        }
        return RegStatus::Ok;
      });
      if (status != RegStatus::Ok) ++failures;
      std::vector<std::string> names;
      if (key.EnumValues(&names) != RegStatus::Ok) ++failures;
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  RegistryKey key;
  ASSERT_EQ(RegistryKey::Open(Hive::CurrentUser, "Software\\ORN\\Threads", RegAccess::Read, &key), RegStatus::Ok);
  std::vector<std::string> names;
  ASSERT_EQ(key.EnumValues(&names), RegStatus::Ok);
  EXPECT_EQ(names.size(), static_cast<size_t>(kThreads * kValues));
}

// Runs fn in a child process and answers its exit status (255 when it died).
template <typename Fn>
int RunInChild(Fn fn) {
  CloseRegistryStores();  // connections are not carried across fork
  // Flushes every stdio stream so that output buffered before the fork is not written twice, once
  // by each process.
  std::fflush(nullptr);
  pid_t child = fork();
  // _exit ends the child without running the test framework's teardown or the atexit handlers it
  // inherited.
  if (child == 0) _exit(fn());
  int status = 0;
  waitpid(child, &status, 0);
  // A child killed by a signal has no exit status and is reported as 255.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

TEST_F(RegistryTest, AProcessThatDiesMidTransactionLeavesNothingHalfWritten) {
  CreateKey(Hive::CurrentUser, "Software\\ORN\\Messaging").SetString("LastRun", "old");
  int exit_code = RunInChild([] {
    RunInTransaction(Hive::CurrentUser, [] {
      RegistryKey key;
      RegistryKey::Open(Hive::CurrentUser, "Software\\ORN\\Messaging", RegAccess::Write, &key);
      key.SetString("LastRun", "new");
      key.SetString("MinInterval", "60");
      _exit(3);  // dies before the commit
      return RegStatus::Ok;
    });
    return 0;
  });
  // Status 3 shows that the child died inside the transaction rather than finishing it and
  // returning 0.
  ASSERT_EQ(exit_code, 3);
  RegistryKey key;
  ASSERT_EQ(RegistryKey::Open(Hive::CurrentUser, "Software\\ORN\\Messaging", RegAccess::Read, &key), RegStatus::Ok);
  std::string text;
  EXPECT_EQ(key.ReadString("LastRun", 256, &text), RegStatus::Ok);
  // The old LastRun and the absent MinInterval show that neither uncommitted write was kept.
  EXPECT_EQ(text, "old");
  EXPECT_EQ(key.ReadString("MinInterval", 256, &text), RegStatus::NotFound);
}

// A user without write access to the machine store must get AccessDenied for every change there,
// including in ClassesRoot and for an empty transaction, yet still read it and write its own user
// hive.
TEST_F(RegistryTest, UserWhoMayNotChangeTheMachineStoreIsRefusedWrites) {
  RegistryKey key = CreateKey(Hive::LocalMachine, "SOFTWARE\\ORN\\Messaging");
  ASSERT_EQ(key.SetString("timeout", "31"), RegStatus::Ok);
  key.Close();

  // The checks a plain user makes; answers how many failed.
  auto plain_user_checks = [] {
    int failed = 0;
    // Counts failures instead of stopping, printing what was got against what was wanted, so one
    // run reports every wrong answer.
    auto expect = [&failed](RegStatus got, RegStatus want, const char* what) {
      if (got == want) return;
      std::fprintf(stderr, "%s: %s, expected %s (%s)\n", what, ToString(got), ToString(want),
                   LastRegistryError().c_str());
      ++failed;
    };
    RegistryKey machine;
    expect(RegistryKey::Open(Hive::LocalMachine, "SOFTWARE\\ORN\\Messaging", RegAccess::Write, &machine),
           RegStatus::AccessDenied, "write open");
    expect(RegistryKey::Create(Hive::LocalMachine, "SOFTWARE\\ORN\\New", &machine), RegStatus::AccessDenied, "create");
    expect(RegistryKey::Create(Hive::ClassesRoot, ".orn", &machine), RegStatus::AccessDenied, "create in classes");
    expect(RegistryKey::DeleteTree(Hive::LocalMachine, "SOFTWARE\\ORN"), RegStatus::AccessDenied, "delete");
    expect(RunInTransaction(Hive::LocalMachine, [] { return RegStatus::Ok; }), RegStatus::AccessDenied,
           "transaction");
    expect(RegistryKey::Open(Hive::LocalMachine, "SOFTWARE\\ORN\\Messaging", RegAccess::Read, &machine),
           RegStatus::Ok, "read open");
    std::string text;
    expect(machine.ReadString("timeout", 1028, &text), RegStatus::Ok, "read");
    // The value written earlier by the privileged writer must be what this user reads.
    if (text != "31") ++failed;
    RegistryKey user;
    expect(RegistryKey::Create(Hive::CurrentUser, "Software\\ORN\\PELLAR", &user), RegStatus::Ok, "user create");
    expect(user.SetDword("ShowPrivacyDlg", 0), RegStatus::Ok, "user write");
    return failed;
  };

  // As root, a child is switched to uid and gid 65534. Otherwise the current user loses write
  // access because the store file is made read-only.
  if (geteuid() == 0) {
    // Let the unprivileged user reach the sandbox and keep a store of its own there.
    std::filesystem::permissions(sandbox_.root(), std::filesystem::perms(0755));
    // Mode 01777 lets the switched user create its own store files in the machine store's folder,
    // and the sticky bit stops users from removing each other's files.
    std::filesystem::permissions(std::filesystem::path(MachineRegistryStorePath()).parent_path(),
                                 std::filesystem::perms(01777));
    int failed = RunInChild([&] {
      // Groups go first and the uid last, because after setuid the process can no longer change
      // its groups. Status 100 marks a failed switch, apart from a count of failed checks.
      if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) return 100;
      return plain_user_checks();
    });
    EXPECT_EQ(failed, 0);
  } else {
    // File modes are checked when a file is opened, so the stores are closed next and the checks
    // then open the store afresh.
    std::filesystem::permissions(MachineRegistryStorePath(), std::filesystem::perms(0444));
    CloseRegistryStores();
    EXPECT_EQ(plain_user_checks(), 0);
  }
}

// Runs fn as a user who may read the machine store but not change it: a
// child switched to the unprivileged user when this process is root, else
// this user with the store's folder and file made read-only for the run.
int RunAsReaderWhoMayNotWrite(const std::function<int()>& fn) {
  const std::filesystem::path store = MachineRegistryStorePath();
  if (geteuid() == 0) {
    return RunInChild([&] {
      if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) return 100;
      return fn();
    });
  }
  // Both the file and its folder are made read-only, so no new file can be created beside the
  // store either.
  std::filesystem::permissions(store, std::filesystem::perms(0444));
  std::filesystem::permissions(store.parent_path(), std::filesystem::perms(0555));
  int failed = RunInChild(fn);
  // Restored after the child ends so later steps can write again. A failing check in fn cannot
  // skip this, because fn runs in the child.
  std::filesystem::permissions(store.parent_path(), std::filesystem::perms(0755));
  std::filesystem::permissions(store, std::filesystem::perms(0644));
  return failed;
}

// Runs the SQL on the machine store as another SQLite client would, and
// closes it; with die_before_closing the process ends without closing, as a
// killed writer does.
void AsAnotherClient(const std::string& sql, bool die_before_closing) {
  // Closes this process's connections so that both the other client and this process's next open
  // meet the store as that client left it.
  CloseRegistryStores();
  int status = RunInChild([&] {
    sqlite3* db = nullptr;
    // A plain sqlite3_open, not through the registry layer, so none of the layer's own steps run.
    if (sqlite3_open(MachineRegistryStorePath().c_str(), &db) != SQLITE_OK) return 1;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return 2;
    // Ends with the connection still open and skips sqlite3_close, as when a writer is killed
    // after committing.
    if (die_before_closing) _exit(0);
    return sqlite3_close(db) == SQLITE_OK ? 0 : 3;
  });
  // Statuses 1, 2 and 3 tell which step failed. In this void helper, ASSERT only returns from it.
  ASSERT_EQ(status, 0) << sql;
}

// The machine store's live files are reachable by its writers only, so that
// no reader can hold a lock in them that stalls a writer: a reader who may
// not write reads the copy that writers publish after each commit, and reads
// a commit that was never published (its writer killed in between) once the
// next writer has opened the store.
TEST_F(RegistryTest, ReaderWhoMayNotWriteReadsOnlyThePublishedCopy) {
  const std::string store = MachineRegistryStorePath();
  std::filesystem::permissions(sandbox_.root(), std::filesystem::perms(0755));
  ASSERT_EQ(CreateKey(Hive::LocalMachine, "SOFTWARE\\ORN\\Messaging").SetString("timeout", "31"), RegStatus::Ok);
  for (const char* suffix : {"", "-wal", "-shm"}) {
    struct stat info {};
    ASSERT_EQ(stat((store + suffix).c_str(), &info), 0) << suffix;
    // Masking with 0007 keeps only the permission bits for others, which must all be clear.
    EXPECT_EQ(info.st_mode & 0007, 0u) << suffix;
  }
  // What the reader finds, and that it can open none of the live files
  // while a writer has them open.
  auto reader_finds = [&](const char* expected) {
    // Opening and querying the live store here keeps its files open, as a writer would hold them,
    // while the reader tries them.
    sqlite3* live = nullptr;
    EXPECT_EQ(sqlite3_open(store.c_str(), &live), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(live, "SELECT count(*) FROM reg_values", nullptr, nullptr, nullptr), SQLITE_OK);
    // Closes the live connection when the lambda returns, after the reader's child has ended.
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> closing(live, sqlite3_close);
    return RunAsReaderWhoMayNotWrite([&] {
      if (geteuid() != 0) {
        for (const char* suffix : {"", "-wal", "-shm"}) {
          // Each live file must be refused with EACCES. Any other result, including ENOENT for a
          // missing file, gives 3.
          if (open((store + suffix).c_str(), O_RDONLY | O_CLOEXEC) >= 0 || errno != EACCES) return 3;
        }
      }
      RegistryKey key;
      std::string text;
      RegStatus status = RegistryKey::Open(Hive::LocalMachine, "SOFTWARE\\ORN\\Messaging", RegAccess::Read, &key);
      if (status == RegStatus::Ok) status = key.ReadString("timeout", 64, &text);
      if (status != RegStatus::Ok || text != expected) {
        std::fprintf(stderr, "read: %s \"%s\" (%s)\n", ToString(status), text.c_str(), LastRegistryError().c_str());
        return 1;
      }
      // The reader must still be refused when creating a machine key; 0 means every check held.
      return RegistryKey::Create(Hive::LocalMachine, "SOFTWARE\\ORN\\New", &key) == RegStatus::AccessDenied ? 0 : 2;
    });
  };
  // Right after the registry's own commit, the published copy already holds 31.
  EXPECT_EQ(reader_finds("31"), 0);

  // Another client sets timeout to the bytes of 42 followed by a zero, the layout SetString
  // stores, then dies without closing. The change is committed but never published.
  AsAnotherClient("UPDATE reg_values SET data = CAST('42' || char(0) AS BLOB) WHERE name = 'timeout';", true);
  // The reader still sees the published 31, not the unpublished 42.
  EXPECT_EQ(reader_finds("31"), 0);
  RegistryKey writer;
  // Opening the machine hive for writing is what must bring the killed client's commit into the
  // reader's copy.
  ASSERT_EQ(RegistryKey::Open(Hive::LocalMachine, "", RegAccess::Write, &writer), RegStatus::Ok);
  EXPECT_EQ(reader_finds("42"), 0);
}

// A commit is in the store's own file as soon as it is made: a copy of that
// file alone (what a backup takes) holds every value, of either hive, while
// the writer still has the store open.
TEST_F(RegistryTest, StoreFileAloneHoldsEveryCommit) {
  ASSERT_EQ(CreateKey(Hive::LocalMachine, "SOFTWARE\\ORN\\Messaging").SetString("ServerURL", "https://a/"),
            RegStatus::Ok);
  ASSERT_EQ(CreateKey(Hive::CurrentUser, "Software\\ORN\\PELLAR").SetDword("ShowPrivacyDlg", 0), RegStatus::Ok);
  const struct {
    std::string store;
    const char* value;
  } cases[] = {{MachineRegistryStorePath(), "ServerURL"}, {UserRegistryStorePath(), "ShowPrivacyDlg"}};
  // Only the main store file is copied, without -wal or -shm, while this process's connections
  // stay open.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.store);
    const std::string copy = sandbox_.Path("backup.db");
    std::filesystem::copy_file(c.store, copy, std::filesystem::copy_options::overwrite_existing);
    sqlite3* db = nullptr;
    // Opened read-only so the check cannot change the copy.
    ASSERT_EQ(sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* query = nullptr;
    const std::string sql = std::string("SELECT count(*) FROM reg_values WHERE name = '") + c.value + "'";
    ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &query, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    ASSERT_EQ(sqlite3_step(query), SQLITE_ROW);
    // Exactly one matching row shows that the commit reached the main file.
    EXPECT_EQ(sqlite3_column_int(query, 0), 1);
    sqlite3_finalize(query);
    sqlite3_close(db);
    std::filesystem::remove(copy);
  }
}

// A writer waits for another program's transaction only up to its limit, or
// the process's deadline when that comes first, and says which lock held it.
TEST_F(RegistryTest, WriterWaitsForAHeldLockOnlyUntilItsDeadline) {
  ASSERT_EQ(CreateKey(Hive::LocalMachine, "SOFTWARE\\ORN").SetString("x", "1"), RegStatus::Ok);
  // Closed so the forked holder opens its own connection and this process holds no connection.
  CloseRegistryStores();
  int hold[2], release[2];
  ASSERT_EQ(pipe(hold), 0);
  ASSERT_EQ(pipe(release), 0);
  std::fflush(nullptr);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  // BEGIN IMMEDIATE takes SQLite's write lock at once. The holder keeps it until the release pipe
  // delivers a byte, then exits without committing.
  if (holder == 0) {
    sqlite3* db = nullptr;
    char byte = 0;
    if (sqlite3_open(MachineRegistryStorePath().c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK || write(hold[1], "h", 1) != 1) {
      _exit(1);
    }
    (void)!read(release[0], &byte, 1);
    _exit(0);
  }
  char byte = 0;
  // Blocks until the holder has the lock, so the writer below is certain to meet it.
  ASSERT_EQ(read(hold[0], &byte, 1), 1);
  const int outcome = RunInChild([] {
    using Clock = std::chrono::steady_clock;
    // Set inside the child, so the 300 ms deadline bounds only this writer.
    SetProcessWaitDeadline(Clock::now() + std::chrono::milliseconds(300));
    const Clock::time_point start = Clock::now();
    RegistryKey key;
    RegStatus status = RegistryKey::Open(Hive::LocalMachine, "SOFTWARE\\ORN", RegAccess::Write, &key);
    if (status == RegStatus::Ok) status = key.SetString("x", "2");
    const std::string why = LastRegistryError();
    std::fprintf(stderr, "%s: %s\n", ToString(status), why.c_str());
    // The error must name the store's -shm file as what held the writer; any other outcome gives
    // 1.
    if (status != RegStatus::StoreError || why.find(MachineRegistryStorePath() + "-shm") == std::string::npos) return 1;
    // Five seconds is a loose bound far above the 300 ms deadline; taking longer gives 2.
    return Clock::now() - start < std::chrono::seconds(5) ? 0 : 2;
  });
  EXPECT_EQ(outcome, 0);
  // Releasing the holder lets it exit with 0, which EndedWell confirms.
  ASSERT_EQ(write(release[1], "r", 1), 1);
  EXPECT_TRUE(EndedWell(holder));
  for (int fd : {hold[0], hold[1], release[0], release[1]}) close(fd);
}

// The reader, a child running as another user, keeps one key open across a write made by this
// process's thread, and its second read must see the new value.
TEST_F(RegistryTest, ReaderOfACopySeesLaterWrites) {
  // The writer and the reader must be different users here.
  ASSERT_EQ(geteuid(), 0u) << "needs root to run the reader as the unprivileged user";
  ASSERT_EQ(CreateKey(Hive::LocalMachine, "SOFTWARE\\ORN\\Messaging").SetString("timeout", "31"), RegStatus::Ok);
  std::filesystem::permissions(sandbox_.root(), std::filesystem::perms(0755));
  int to_writer[2], to_reader[2];
  ASSERT_EQ(pipe(to_writer), 0);
  ASSERT_EQ(pipe(to_reader), 0);
  std::thread writer([&] {
    char byte;
    // Writes only after the reader's byte arrives. The reply below is sent even if that read
    // fails, so the reader cannot block forever.
    if (read(to_writer[0], &byte, 1) == 1) {
      RegistryKey key;
      RegistryKey::Open(Hive::LocalMachine, "SOFTWARE\\ORN\\Messaging", RegAccess::Write, &key);
      key.SetString("timeout", "77");
      // Ends this process's connections after the write, before the reader is told to read again.
      CloseRegistryStores();
    }
    (void)!write(to_reader[1], "w", 1);
  });
  int failed = RunAsReaderWhoMayNotWrite([&] {
    RegistryKey key;
    std::string first, second;
    RegistryKey::Open(Hive::LocalMachine, "SOFTWARE\\ORN\\Messaging", RegAccess::Read, &key);
    key.ReadString("timeout", 64, &first);
    char byte;
    // A broken handshake gives 3, kept apart from a wrong value, which gives 1.
    if (write(to_writer[1], "r", 1) != 1 || read(to_reader[0], &byte, 1) != 1) return 3;
    key.ReadString("timeout", 64, &second);
    return first == "31" && second == "77" ? 0 : 1;
  });
  // Joined before the pipes are closed, since the thread uses them.
  writer.join();
  EXPECT_EQ(failed, 0);
  for (int fd : {to_writer[0], to_writer[1], to_reader[0], to_reader[1]}) close(fd);
}

// Two helper processes write 150 values each to the same key at once. All 300 names must exist,
// and the second writer's last value, 149 = kCount - 1, must be there.
TEST_F(RegistryTest, TwoProcessesWritingTheSameKeyLoseNothing) {
  constexpr int kCount = 150;
  // Closed so this process holds no connection while the helpers write.
  CloseRegistryStores();
  std::vector<pid_t> children;
  for (const char* tag : {"first", "second"}) children.push_back(StartRegistryWriter(tag, kCount));
  for (pid_t child : children) EXPECT_TRUE(EndedWell(child));
  RegistryKey key;
  ASSERT_EQ(RegistryKey::Open(Hive::CurrentUser, "Software\\ORN\\Concurrent", RegAccess::Read, &key), RegStatus::Ok);
  std::vector<std::string> names;
  ASSERT_EQ(key.EnumValues(&names), RegStatus::Ok);
  EXPECT_EQ(names.size(), 2u * kCount);
  uint32_t value = 0;
  EXPECT_EQ(key.ReadDword("second-149", &value), RegStatus::Ok);
  EXPECT_EQ(value, 149u);
}

TEST_F(RegistryTest, ChangeMarksMoveWithEveryChangeOfTheStore) {
  // With no store yet, repeated calls give the same mark.
  const RegistryChangeMark no_store = CurrentChangeMark(Hive::CurrentUser);
  EXPECT_EQ(CurrentChangeMark(Hive::CurrentUser), no_store);
  RegistryKey key = CreateKey(Hive::CurrentUser, "Software\\ORN\\Marks");
  // Creating the key creates the store, which must move the mark.
  ASSERT_NE(CurrentChangeMark(Hive::CurrentUser), no_store);
  // Kept to check at the end that changes to the user hive leave the machine hive's mark alone.
  const RegistryChangeMark machine = CurrentChangeMark(Hive::LocalMachine);

  struct Case {
    const char* name;
    std::function<void()> change;
  };
  // The third case starts a helper that writes one value, so the mark must also move for changes
  // made by another process.
  const Case cases[] = {
      {"a value set here", [&] { EXPECT_EQ(key.SetString("Folder", "/x"), RegStatus::Ok); }},
      {"a key deleted here",
       [] { EXPECT_EQ(RegistryKey::DeleteTree(Hive::CurrentUser, "Software\\ORN\\Marks"), RegStatus::Ok); }},
      {"a write by another process", [] { EXPECT_TRUE(EndedWell(StartRegistryWriter("other", 1))); }},
  };
  for (const Case& c : cases) {
    const RegistryChangeMark before = CurrentChangeMark(Hive::CurrentUser);
    // After the delete case the key no longer exists, so this read answers NotFound. The status is
    // ignored because only the unchanged mark is checked.
    std::string text;
    (void)key.ReadString("Folder", 64, &text);  // reading changes nothing
    EXPECT_EQ(CurrentChangeMark(Hive::CurrentUser), before) << c.name;
    c.change();
    EXPECT_NE(CurrentChangeMark(Hive::CurrentUser), before) << c.name;
  }
  EXPECT_EQ(CurrentChangeMark(Hive::LocalMachine), machine) << "the other hive's store";

  // A store opened anew, or another store, never repeats an earlier mark.
  RegistryChangeMark before = CurrentChangeMark(Hive::CurrentUser);
  // Closing the stores makes the next mark come from a fresh open, which must differ from the last
  // one.
  CloseRegistryStores();
  EXPECT_NE(CurrentChangeMark(Hive::CurrentUser), before) << "stores closed and opened again";
  before = CurrentChangeMark(Hive::CurrentUser);
  // A second Sandbox alive in this scope must also give a mark unlike the last.
  orn::testing::Sandbox elsewhere;
  EXPECT_NE(CurrentChangeMark(Hive::CurrentUser), before) << "another ORN_ROOT";
}

// A store file that is not a registry store, whether repeated bytes or another program's SQLite
// database, must give StoreError to reads and to creation, be named in the error, and keep its
// bytes.
TEST_F(RegistryTest, DamagedOrForeignStoreIsReportedAndLeftAlone) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string foreign_db;
  {
    // A real database of another program.
    std::string path = sandbox_.Path("foreign.db");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES(1);", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // Kept as raw bytes so the file can be written out below as the user store.
    foreign_db = ReadFileBytes(path);
  }
  // The garbage case cannot be opened as an SQLite database. The foreign case is a valid database
  // that holds only table t.
  const std::vector<Case> cases = {
      {"garbage", std::string(4096, '\x5a')},
      {"foreign database", foreign_db},
  };
  const std::string path = UserRegistryStorePath();
  // The folder may not exist yet in a fresh sandbox, so it is created before the file is written.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  for (const Case& c : cases) {
    // Closed first so no connection from the previous case is reused and the next open reads the
    // new bytes.
    CloseRegistryStores();
    // The temporary stream is flushed and closed at the end of this statement, before the Open
    // below reads the file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    RegistryKey key;
    EXPECT_EQ(RegistryKey::Open(Hive::CurrentUser, "Software", RegAccess::Read, &key), RegStatus::StoreError)
        << c.name;
    EXPECT_EQ(RegistryKey::Create(Hive::CurrentUser, "Software\\ORN", &key), RegStatus::StoreError) << c.name;
    EXPECT_THAT(LastRegistryError(), HasSubstr(path)) << c.name;
    EXPECT_THAT(LastRegistryError(), HasSubstr("left as it is")) << c.name;
    // Closed before comparing, so a write made while closing would also show in the bytes.
    CloseRegistryStores();
    EXPECT_EQ(ReadFileBytes(path), c.bytes) << c.name;
  }
}

// ParseHiveName splits a full or short hive name from the path after it. HKEY_USERS is not
// accepted, and a short name followed by more letters is rejected rather than read as HKLM.
TEST(RegistryHiveNames, ParseFullAndShortNames) {
  struct Case {
    const char* text;
    bool ok;
    Hive hive;
    const char* path;
  };
  const Case cases[] = {
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\ORN", true, Hive::LocalMachine, "SOFTWARE\\ORN"},
      {"hklm\\x", true, Hive::LocalMachine, "x"},
      {"HKCU", true, Hive::CurrentUser, ""},
      {"HKEY_CLASSES_ROOT\\.orn", true, Hive::ClassesRoot, ".orn"},
      {"HKEY_USERS\\x", false, Hive::LocalMachine, ""},
      {"HKLMX\\x", false, Hive::LocalMachine, ""},
  };
  for (const Case& c : cases) {
    // Preset so hive has a defined value even when a case fails and its checks are skipped.
    Hive hive = Hive::LocalMachine;
    std::string path;
    EXPECT_EQ(ParseHiveName(c.text, &hive, &path), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(hive, c.hive) << c.text;
    EXPECT_EQ(path, c.path) << c.text;
  }
}

}  // namespace
}  // namespace orn::platform
