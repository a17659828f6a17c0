// The registry's keys and values: types, names, deletion, read-only keys.
#include "platform/registry.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/tests/registry_test_support.h"

namespace orn::platform {
namespace {

using ::testing::ElementsAre;

// Each case is written with SetValue and read back through a handle opened afresh after the stores
// are closed, so every type and payload must come back byte for byte. The cases include a string
// with no terminating zero, an empty binary value and a type given only as a cast number.
TEST_F(RegistryTest, ValuesOfEveryTypeReadBackAsStored) {
  RegistryKey key = CreateKey(Hive::LocalMachine, "SOFTWARE\\ORN\\Types");
  struct Case {
    const char* name;
    RegValue value;
  };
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
  // ASSERT ends the test at the first refused write, so the read loop only runs once every case is
  // stored.
  for (const Case& c : cases) ASSERT_EQ(key.SetValue(c.name, c.value), RegStatus::Ok) << c.name;
  CloseRegistryStores();  // read back through a fresh connection
  RegistryKey reopened;
  // Read access is enough for GetValue, and a second handle is needed because the stores were
  // closed after the writes.
  ASSERT_EQ(RegistryKey::Open(Hive::LocalMachine, "SOFTWARE\\ORN\\Types", RegAccess::Read, &reopened), RegStatus::Ok);
  for (const Case& c : cases) {
    RegValue read;
    ASSERT_EQ(reopened.GetValue(c.name, &read), RegStatus::Ok) << c.name;
    EXPECT_EQ(read.type, c.value.type) << c.name;
    EXPECT_EQ(read.data, c.value.data) << c.name;
  }
}

// The typed setters lay out the bytes that the typed readers decode. Each reader checks the stored
// type and size, so a reader never converts one type into another.
TEST_F(RegistryTest, TypedSettersAndReaders) {
  RegistryKey key = CreateKey(Hive::CurrentUser, "Software\\ORN\\Messaging");
  ASSERT_EQ(key.SetString("s", "hello"), RegStatus::Ok);
  ASSERT_EQ(key.SetString("e", "%PATH%", RegType::ExpandString), RegStatus::Ok);
  ASSERT_EQ(key.SetDword("d", 0xDEADBEEF), RegStatus::Ok);
  ASSERT_EQ(key.SetQword("q", 0x0102030405060708ULL), RegStatus::Ok);
  ASSERT_EQ(key.SetMultiString("m", {"one", "two"}), RegStatus::Ok);
  ASSERT_EQ(key.SetBinary("short", {0x2a, 0x01}), RegStatus::Ok);

  std::string text;
  // A capacity of 6 is the five characters of "hello" plus the terminating zero, the smallest
  // capacity that succeeds.
  EXPECT_EQ(key.ReadString("s", 6, &text), RegStatus::Ok);
  EXPECT_EQ(text, "hello");
  EXPECT_EQ(key.ReadString("e", 64, &text), RegStatus::Ok);
  EXPECT_EQ(text, "%PATH%");  // never expanded
  uint32_t dword = 0;
  EXPECT_EQ(key.ReadDword("d", &dword), RegStatus::Ok);
  EXPECT_EQ(dword, 0xDEADBEEFu);
  EXPECT_EQ(key.ReadDword("short", &dword), RegStatus::Ok);  // shorter data reads zero-filled
  // The two bytes {0x2a, 0x01} are taken as the low bytes of a little-endian dword, and the
  // missing two bytes are zero, which gives 0x0000012a.
  EXPECT_EQ(dword, 0x012au);
  // The eight-byte qword does not fit a four-byte dword, so ReadDword answers MoreData instead of
  // truncating it.
  EXPECT_EQ(key.ReadDword("q", &dword), RegStatus::MoreData);
  uint64_t qword = 0;
  EXPECT_EQ(key.ReadQword("q", &qword), RegStatus::Ok);
  EXPECT_EQ(qword, 0x0102030405060708ULL);
  std::vector<std::string> texts;
  EXPECT_EQ(key.ReadMultiString("m", &texts), RegStatus::Ok);
  EXPECT_THAT(texts, ElementsAre("one", "two"));

  // Neither reader accepts another type: a Dword read as a string and a plain String read as a
  // multi-string both give WrongType.
  EXPECT_EQ(key.ReadString("d", 64, &text), RegStatus::WrongType);
  EXPECT_EQ(key.ReadMultiString("s", &texts), RegStatus::WrongType);
  EXPECT_EQ(key.ReadDword("missing", &dword), RegStatus::NotFound);
  // An empty element is refused. In the layout of the "multi" case above, "a\0bc\0\0", an empty
  // element would be indistinguishable from the list's closing zero.
  EXPECT_EQ(key.SetMultiString("m", {"a", ""}), RegStatus::InvalidArgument);
}

// Each refused SetValue is followed by a GetValue that must give NotFound, so a refused write
// leaves nothing behind. Names are checked as well as payloads, both for values and for subkeys
// and key paths.
TEST_F(RegistryTest, TextThatIsNotUtf8IsRefusedAndNothingWritten) {
  RegistryKey key = CreateKey(Hive::CurrentUser, "Software\\ORN\\Texts");
  const std::string latin1 = "caf\xE9";  // a Latin-1 e-acute, not UTF-8
  struct Case {
    const char* what;
    std::string name;
    RegValue value;
  };
  const std::vector<Case> cases = {
      {"string", "s", {RegType::String, Bytes(latin1 + std::string(1, '\0'))}},
      {"expandable string", "e", {RegType::ExpandString, Bytes(latin1)}},
      {"multi-string", "m", {RegType::MultiString, Bytes("ok\0" + latin1 + std::string(2, '\0'))}},
      {"value name", latin1, {RegType::Dword, {1, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(key.SetValue(c.name, c.value), RegStatus::InvalidArgument) << c.what;
    RegValue read;
    EXPECT_EQ(key.GetValue(c.name, &read), RegStatus::NotFound) << c.what;
  }
  EXPECT_EQ(key.SetString("s", latin1), RegStatus::InvalidArgument);
  RegistryKey sub;
  EXPECT_EQ(key.CreateSubKey(latin1, &sub), RegStatus::InvalidArgument);
  EXPECT_EQ(RegistryKey::Create(Hive::CurrentUser, "Software\\" + latin1, &sub), RegStatus::InvalidArgument);
  // UTF-8 text and bytes that are not text are stored as given.
  EXPECT_EQ(key.SetString("s", "caf\xC3\xA9"), RegStatus::Ok);
  // Binary data is not checked as text, so the Latin-1 bytes that were refused above are stored
  // here.
  EXPECT_EQ(key.SetBinary("b", Bytes(latin1)), RegStatus::Ok);
  std::vector<std::string> names;
  ASSERT_EQ(key.EnumValues(&names), RegStatus::Ok);
  // Only "s" and "b" are listed, in the order they were written. None of the refused writes left a
  // name.
  EXPECT_THAT(names, ElementsAre("s", "b"));
}

// The capacity counts the terminating zero. 1027 characters plus the zero make 1028, which fits a
// capacity of 1028. 1028 characters need 1029, which gives MoreData. A value stored with or
// without the zero gives the same answer.
TEST_F(RegistryTest, StringReadsNeedRoomForTheTerminatingZero) {
  RegistryKey key = CreateKey(Hive::LocalMachine, "SOFTWARE\\ORN\\Messaging\\Text");
  const std::string fits(1027, 'a'), too_long(1028, 'b');
  ASSERT_EQ(key.SetString("fits", fits), RegStatus::Ok);
  ASSERT_EQ(key.SetString("too long", too_long), RegStatus::Ok);
  // Stored without the terminating zero: reads the same.
  ASSERT_EQ(key.SetValue("raw fits", {RegType::String, Bytes(fits)}), RegStatus::Ok);
  ASSERT_EQ(key.SetValue("raw too long", {RegType::String, Bytes(too_long)}), RegStatus::Ok);

  std::string text = "unchanged";
  EXPECT_EQ(key.ReadString("fits", 1028, &text), RegStatus::Ok);
  EXPECT_EQ(text, fits);
  EXPECT_EQ(key.ReadString("raw fits", 1028, &text), RegStatus::Ok);
  EXPECT_EQ(text, fits);
  text = "unchanged";
  // MoreData leaves the output string untouched, as the unchanged text after both failed reads
  // shows.
  EXPECT_EQ(key.ReadString("too long", 1028, &text), RegStatus::MoreData);
  EXPECT_EQ(key.ReadString("raw too long", 1028, &text), RegStatus::MoreData);
  EXPECT_EQ(text, "unchanged");

  // The raw call: MoreData reports the size and copies nothing.
  std::vector<char> buffer(1028, 'x');
  uint32_t size = static_cast<uint32_t>(buffer.size());
  RegType type = RegType::None;
  // On entry size holds the buffer's capacity. On return it holds the size needed: 1029 bytes,
  // being 1028 characters plus the zero that SetString stores.
  EXPECT_EQ(key.QueryValue("too long", &type, buffer.data(), &size), RegStatus::MoreData);
  EXPECT_EQ(size, 1029u);
  EXPECT_EQ(buffer[0], 'x');
  size = 0;
  // A null buffer with a size of 0 asks only for the type and size. "fits" holds 1028 bytes: 1027
  // characters and the zero.
  EXPECT_EQ(key.QueryValue("fits", &type, nullptr, &size), RegStatus::Ok);
  EXPECT_EQ(size, 1028u);
  EXPECT_EQ(type, RegType::String);
  size = static_cast<uint32_t>(buffer.size());
  EXPECT_EQ(key.QueryValue("fits", &type, buffer.data(), &size), RegStatus::Ok);
  // The stored zero ends the copied text, so the buffer converts to exactly the 1027 characters.
  EXPECT_EQ(std::string(buffer.data()), fits);
}

// A setting read as a text: what cannot be read as one gives the fallback.
TEST_F(RegistryTest, StringOrGivesTheFallbackForWhatCannotBeRead) {
  // StringOr gives the fallback in four cases: a missing name, a non-string value, a value too
  // long for the capacity (64 'x' need 65 with the zero) and a key that was never opened. An empty
  // stored string comes back as "", not as the fallback.
  RegistryKey key = CreateKey(Hive::LocalMachine, "SOFTWARE\\ORN\\Messaging");
  ASSERT_EQ(key.SetString("set", "value"), RegStatus::Ok);
  ASSERT_EQ(key.SetString("empty", ""), RegStatus::Ok);
  ASSERT_EQ(key.SetDword("number", 7), RegStatus::Ok);
  ASSERT_EQ(key.SetString("long", std::string(64, 'x')), RegStatus::Ok);
  // A default-constructed key is not open, yet StringOr on it answers the fallback instead of
  // failing.
  const RegistryKey closed;
  const struct {
    const RegistryKey& key;
    const char* name;
    std::string expected;
  } cases[] = {{key, "set", "value"},       {key, "empty", ""},          {key, "missing", "fallback"},
               {key, "number", "fallback"}, {key, "long", "fallback"},   {closed, "set", "fallback"}};
  for (const auto& c : cases) EXPECT_EQ(c.key.StringOr(c.name, 64, "fallback"), c.expected) << c.name;
  // Without a fallback argument, the fallback is the empty string.
  EXPECT_EQ(key.StringOr("missing", 64), "");
}

// Key and value names are matched without regard to case. The spelling used when a name is first
// written is the one kept and listed.
TEST_F(RegistryTest, NamesMatchWithoutCaseAndKeepTheirSpelling) {
  RegistryKey key = CreateKey(Hive::LocalMachine, "SOFTWARE\\ORN\\Messaging\\OptIn");
  ASSERT_EQ(key.SetDword("Upgrades", 1), RegStatus::Ok);
  ASSERT_EQ(key.SetDword("Check", 1), RegStatus::Ok);
  ASSERT_EQ(key.SetDword("UPGRADES", 0), RegStatus::Ok);  // replaces, keeps name and place

  RegistryKey lower;
  // A lowercase path with a trailing backslash opens the same key.
  ASSERT_EQ(RegistryKey::Open(Hive::LocalMachine, "software\\orn\\messaging\\optin\\", RegAccess::Read, &lower),
            RegStatus::Ok);
  uint32_t value = 7;
  EXPECT_EQ(lower.ReadDword("upgrades", &value), RegStatus::Ok);
  EXPECT_EQ(value, 0u);
  std::vector<std::string> names;
  ASSERT_EQ(lower.EnumValues(&names), RegStatus::Ok);
  // The list shows "Upgrades", the first spelling, in its first place, although the last write
  // used "UPGRADES".
  EXPECT_THAT(names, ElementsAre("Upgrades", "Check"));

  CreateKey(Hive::LocalMachine, "software\\orn\\Messaging\\Text");  // existing parents keep their spelling
  RegistryKey orn;
  ASSERT_EQ(RegistryKey::Open(Hive::LocalMachine, "Software\\ORN", RegAccess::Read, &orn), RegStatus::Ok);
  RegistryKey messaging;
  // "MESSAGING" finds the stored key. Its listing then shows that the Create at 228 kept
  // "Messaging" and added "Text" in the spelling given.
  ASSERT_EQ(orn.OpenSubKey("MESSAGING", RegAccess::Read, &messaging), RegStatus::Ok);
  ASSERT_EQ(messaging.EnumSubKeys(&names), RegStatus::Ok);
  EXPECT_THAT(names, ElementsAre("OptIn", "Text"));

  RegistryKey bad;
  // A doubled backslash makes an empty path component, and that is refused. So is a component of
  // 256 characters.
  EXPECT_EQ(RegistryKey::Open(Hive::LocalMachine, "SOFTWARE\\\\ORN", RegAccess::Read, &bad),
            RegStatus::InvalidArgument);
  EXPECT_EQ(RegistryKey::Create(Hive::LocalMachine, "SOFTWARE\\" + std::string(256, 'k'), &bad),
            RegStatus::InvalidArgument);
}

TEST_F(RegistryTest, DefaultValueHasTheEmptyName) {
  RegistryKey key = CreateKey(Hive::LocalMachine, "SOFTWARE\\ORN\\Messaging\\Path");
  std::string text;
  // The empty name addresses the key's default value, which does not exist until it is written.
  EXPECT_EQ(key.ReadString("", 261, &text), RegStatus::NotFound);
  ASSERT_EQ(key.SetString("", "/opt/orn"), RegStatus::Ok);
  EXPECT_EQ(key.ReadString("", 261, &text), RegStatus::Ok);
  EXPECT_EQ(text, "/opt/orn");
  std::vector<std::string> names;
  ASSERT_EQ(key.EnumValues(&names), RegStatus::Ok);
  // Once written, the default value is listed under the name "".
  EXPECT_THAT(names, ElementsAre(""));
}

TEST_F(RegistryTest, DeletingKeysAndValues) {
  RegistryKey messaging = CreateKey(Hive::CurrentUser, "Software\\ORN\\Messaging");
  RegistryKey deep = CreateKey(Hive::CurrentUser, "Software\\ORN\\Messaging\\A\\B");
  ASSERT_EQ(deep.SetString("v", "x"), RegStatus::Ok);
  ASSERT_EQ(messaging.SetString("keep", "x"), RegStatus::Ok);

  // Deleting matches names without case. "KEEP" removes "keep", and a second attempt finds
  // nothing.
  EXPECT_EQ(messaging.DeleteValue("KEEP"), RegStatus::Ok);
  EXPECT_EQ(messaging.DeleteValue("keep"), RegStatus::NotFound);
  // Deleting the subtree "a" removes A together with its child B.
  EXPECT_EQ(messaging.DeleteSubKeyTree("a"), RegStatus::Ok);
  RegistryKey gone;
  EXPECT_EQ(RegistryKey::Open(Hive::CurrentUser, "Software\\ORN\\Messaging\\A\\B", RegAccess::Read, &gone),
            RegStatus::NotFound);
  // A failed Open leaves the output key closed.
  EXPECT_FALSE(gone.IsOpen());
  // A handle to a deleted key answers NotFound and writes nothing.
  std::string text;
  EXPECT_EQ(deep.ReadString("v", 16, &text), RegStatus::NotFound);
  EXPECT_EQ(deep.SetString("w", "y"), RegStatus::NotFound);
  std::vector<std::string> names;
  EXPECT_EQ(deep.EnumValues(&names), RegStatus::NotFound);

  // DeleteTree removes the named key itself, not only its contents, since the second call answers
  // NotFound.
  EXPECT_EQ(RegistryKey::DeleteTree(Hive::CurrentUser, "software\\orn"), RegStatus::Ok);
  EXPECT_EQ(RegistryKey::DeleteTree(Hive::CurrentUser, "Software\\ORN"), RegStatus::NotFound);
  // An empty path names the hive's root, which DeleteTree refuses in both CurrentUser and
  // ClassesRoot.
  EXPECT_EQ(RegistryKey::DeleteTree(Hive::CurrentUser, ""), RegStatus::InvalidArgument);
  EXPECT_EQ(RegistryKey::DeleteTree(Hive::ClassesRoot, ""), RegStatus::InvalidArgument);
}

// A key created under ClassesRoot is found under LocalMachine's Software\Classes without regard to
// case. Deleting it there empties ClassesRoot, so the two names reach one set of keys.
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
  // The empty path opens the hive's root key itself.
  ASSERT_EQ(RegistryKey::Open(Hive::ClassesRoot, "", RegAccess::Read, &root), RegStatus::Ok);
  std::vector<std::string> names;
  ASSERT_EQ(root.EnumSubKeys(&names), RegStatus::Ok);
  EXPECT_TRUE(names.empty());
}

TEST_F(RegistryTest, KeyOpenedForReadingRefusesChanges) {
  // The key is created first so that the read-only Open can succeed. The handle CreateKey returns
  // is dropped.
  CreateKey(Hive::CurrentUser, "Software\\ORN");
  RegistryKey key;
  ASSERT_EQ(RegistryKey::Open(Hive::CurrentUser, "Software\\ORN", RegAccess::Read, &key), RegStatus::Ok);
  RegistryKey sub;
  // Setting a value, deleting a value and creating a subkey each answer AccessDenied through a
  // handle opened with RegAccess::Read.
  EXPECT_EQ(key.SetString("x", "y"), RegStatus::AccessDenied);
  EXPECT_EQ(key.DeleteValue("x"), RegStatus::AccessDenied);
  EXPECT_EQ(key.CreateSubKey("PELLAR", &sub), RegStatus::AccessDenied);
}

// ParseHiveName accepts full hive names and short forms written in any case. It gives the rest of
// the text after the first backslash as the path, and "" for a bare hive name. HKEY_USERS and a
// short name with extra letters are refused.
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
    Hive hive = Hive::LocalMachine;
    std::string path;
    EXPECT_EQ(ParseHiveName(c.text, &hive, &path), c.ok) << c.text;
    // The outputs are compared only for texts that parse.
    if (!c.ok) continue;
    EXPECT_EQ(hive, c.hive) << c.text;
    EXPECT_EQ(path, c.path) << c.text;
  }
}

}  // namespace
}  // namespace orn::platform
