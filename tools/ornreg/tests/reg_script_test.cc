/*
 * Tests the script format end to end. A key tree read with ReadKeyTree and written with
 * FormatRegScript must import back to the same types and bytes, in both formats. Exported files
 * must match the editor's layout byte for byte. Imports must accept every notation and encoding,
 * and fall back to Windows-1252 for 8-bit text that is not UTF-8. Bad files must fail on the right
 * line. Import parses and applies a file, and ValueOf reads a value back from the store.
 */
#include "tools/ornreg/reg_script.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/registry.h"
#include "platform/testing/registry_values.h"
#include "platform/testing/sandbox.h"
#include "tools/ornreg/script_registry.h"
#include "tools/ornreg/text_encoding.h"

namespace orn::regscript {
namespace {

using platform::Hive;
using platform::RegAccess;
using platform::RegistryKey;
using platform::RegStatus;
using platform::RegType;
using platform::RegValue;
using ::testing::HasSubstr;

// The text's bytes without a terminating zero, for data that has none.
std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// A text with its terminating zero, as a string value stores it.
std::vector<uint8_t> Sz(std::string_view text) {
  std::vector<uint8_t> bytes = Bytes(text);
  bytes.push_back(0);
  return bytes;
}

// Prepends FF FE, the little-endian byte-order mark, to the UTF-16LE text; a failed conversion
// fails the test.
std::string Utf16File(std::string_view utf8) {
  std::string utf16;
  EXPECT_TRUE(Utf8ToUtf16Le(utf8, &utf16));
  return "\xFF\xFE" + utf16;
}

// A parse failure is recorded with its line and reason and returns InvalidArgument, so a caller's
// ASSERT_EQ against Ok stops the test.
RegStatus Import(std::string_view bytes) {
  RegScript script;
  const ScriptStatus parsed = ParseRegScript(bytes, &script);
  if (!parsed.ok()) {
    ADD_FAILURE() << parsed.line << ": " << parsed.reason;
    return RegStatus::InvalidArgument;
  }
  std::string apply_error;
  RegStatus status = ApplyRegScript(script, &apply_error);
  EXPECT_EQ(status, RegStatus::Ok) << apply_error;
  return status;
}

// Both the open and the read are checked, so a missing key or value fails the test and a default
// RegValue comes back.
RegValue ValueOf(Hive hive, std::string_view path, std::string_view name) {
  RegistryKey key;
  RegValue value;
  EXPECT_EQ(RegistryKey::Open(hive, path, RegAccess::Read, &key), RegStatus::Ok) << path;
  EXPECT_EQ(key.GetValue(name, &value), RegStatus::Ok) << path << " " << name;
  return value;
}

class RegScriptTest : public ::testing::Test {
 protected:
  orn::testing::Sandbox sandbox_;
};

TEST_F(RegScriptTest, ExportThenImportGivesBackEveryKindOfValue) {
  struct Case {
    const char* name;
    RegValue value;
  };
  // The cases cover data that the notations handle differently: a string with no terminating zero
  // and one with a line break inside, escaped quotes and backslashes in a name and in data, and
  // non-ASCII text in each text type. They also cover a one-byte dword, empty binary data and a
  // type given only by its number. The multi-string is 10 bytes: "one", zero, "tw", the two bytes
  // of the umlaut, zero, zero.
  const std::vector<Case> cases = {
      {"", {RegType::String, Sz("default")}},
      {"plain", {RegType::String, Sz("C:\\Program Files\\ORN")}},
      {"quotes \"and\" \\", {RegType::String, Sz("say \"hi\" \\\\")}},
      {"empty", {RegType::String, Sz("")}},
      {"unicode", {RegType::String, Sz("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80")}},
      {"no terminator", {RegType::String, Bytes("12/01/2026 10:00")}},
      {"two lines", {RegType::String, Sz("a\r\nb")}},
      {"expand", {RegType::ExpandString, Sz("%TEMP%\\\xC3\xA9")}},
      {"multi", {RegType::MultiString, Bytes(std::string("one\0tw\xC3\xB6\0\0", 10))}},
      {"dword", {RegType::Dword, {0x01, 0x00, 0x00, 0x80}}},
      {"short dword", {RegType::Dword, {0x01}}},
      {"qword", {RegType::Qword, {1, 2, 3, 4, 5, 6, 7, 8}}},
      {"binary", {RegType::Binary, std::vector<uint8_t>(100, 0xab)}},
      {"empty binary", {RegType::Binary, {}}},
      {"none", {RegType::None, {}}},
      {"type 5", {static_cast<RegType>(5), {1, 2}}},
  };
  for (ScriptFormat format : {ScriptFormat::Version5, ScriptFormat::Regedit4}) {
    SCOPED_TRACE(format == ScriptFormat::Version5 ? "Version 5.00" : "REGEDIT4");
    RegistryKey key = orn::testing::CreatedKey(Hive::LocalMachine, "SOFTWARE\\ORN\\Export");
    for (const Case& c : cases) ASSERT_EQ(key.SetValue(c.name, c.value), RegStatus::Ok) << c.name;
    RegistryKey child;
    ASSERT_EQ(key.CreateSubKey("Child\\Grandchild", &child), RegStatus::Ok);
    ASSERT_EQ(child.SetDword("deep", 7), RegStatus::Ok);

    RegScript exported;
    // The path is asked for in lower case, but the script, and so the file, carries the stored
    // spelling.
    ASSERT_EQ(ReadKeyTree(Hive::LocalMachine, "software\\orn\\export", format, &exported), RegStatus::Ok);
    std::string bytes;
    const ScriptStatus formatted = FormatRegScript(exported, &bytes);
    ASSERT_TRUE(formatted.ok()) << formatted.reason;
    // The tree is deleted before importing, so every value read afterwards must come from the
    // file.
    ASSERT_EQ(RegistryKey::DeleteTree(Hive::LocalMachine, "SOFTWARE\\ORN\\Export"), RegStatus::Ok);

    ASSERT_EQ(Import(bytes), RegStatus::Ok);
    for (const Case& c : cases) {
      RegValue read = ValueOf(Hive::LocalMachine, "SOFTWARE\\ORN\\Export", c.name);
      EXPECT_EQ(read.type, c.value.type) << c.name;
      EXPECT_EQ(read.data, c.value.data) << c.name;
    }
    // SetDword(7) is stored as the four little-endian bytes 07 00 00 00, and the nested subkey
    // must come back too.
    EXPECT_EQ(ValueOf(Hive::LocalMachine, "SOFTWARE\\ORN\\Export\\Child\\Grandchild", "deep").data,
              Bytes(std::string("\7\0\0\0", 4)));
    ASSERT_EQ(RegistryKey::DeleteTree(Hive::LocalMachine, "SOFTWARE\\ORN\\Export"), RegStatus::Ok);
  }
}

TEST_F(RegScriptTest, ExportedFilesHaveTheEditorsLayout) {
  RegistryKey key = orn::testing::CreatedKey(Hive::CurrentUser, "Software\\ORN\\Messaging");
  ASSERT_EQ(key.SetString("width", "640"), RegStatus::Ok);
  ASSERT_EQ(key.SetDword("Check", 1), RegStatus::Ok);
  ASSERT_EQ(key.SetBinary("Blob", std::vector<uint8_t>(30, 0x11)), RegStatus::Ok);
  // In the expected layout, a blank line follows the header, then comes the key, one line per
  // value and a blank line, with CR LF throughout. The 30 blob bytes break after the 22nd with a
  // backslash. The remaining 8 follow on a line indented by two spaces.
  const std::string body =
      "\r\n"
      "[HKEY_CURRENT_USER\\Software\\ORN\\Messaging]\r\n"
      "\"width\"=\"640\"\r\n"
      "\"Check\"=dword:00000001\r\n"
      "\"Blob\"=hex:11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,\\\r\n"
      "  11,11,11,11,11,11,11,11\r\n"
      "\r\n";

  RegScript script;
  std::string bytes;
  // Asked for in mixed case, the file still shows the stored spelling.
  ASSERT_EQ(ReadKeyTree(Hive::CurrentUser, "SOFTWARE\\orn\\MESSAGING", ScriptFormat::Regedit4, &script), RegStatus::Ok);
  ASSERT_TRUE(FormatRegScript(script, &bytes).ok());
  EXPECT_EQ(bytes, "REGEDIT4\r\n" + body);

  ASSERT_EQ(ReadKeyTree(Hive::CurrentUser, "Software\\ORN\\Messaging", ScriptFormat::Version5, &script), RegStatus::Ok);
  ASSERT_TRUE(FormatRegScript(script, &bytes).ok());
  // Version 5.00 differs only in its header and in being UTF-16LE with a byte-order mark.
  EXPECT_EQ(bytes, Utf16File("Windows Registry Editor Version 5.00\r\n" + body));
}

TEST_F(RegScriptTest, ImportsEveryNotationAndEncoding) {
  // One file exercises a comment, the short root name HKLM, the default value @, hex(2) and hex(7)
  // as UTF-16LE, a continued hex line, hex(b) and an upper-case DWORD.
  const std::string version5 =
      "Windows Registry Editor Version 5.00\n"
      "\n"
      "; the installer's settings\n"
      "[HKLM\\SOFTWARE\\ORN\\Messaging]\n"
      "@=\"default\"\n"
      "\"timeout\"=\"31\"\n"
      "\"Path\"=hex(2):25,00,54,00,45,00,4d,00,50,00,25,00,00,00\n"
      "\"List\"=hex(7):61,00,00,00,e9,00,00,00,00,00\n"
      "\"Data\"=hex:01,02,\\\n"
      "    03,04\n"
      "\"Big\"=hex(b):ff,00,00,00,00,00,00,01\n"
      "\"Flag\"=DWORD:0000002a\n"
      "[HKEY_CLASSES_ROOT\\.orn]\n"
      "@=\"OrnMessage\"\n";
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The same file as UTF-16 with a byte-order mark, as UTF-8 behind an EF BB BF mark, and as CR LF
  // text must all import alike.
  const std::vector<Case> cases = {
      {"UTF-16 with byte-order mark", Utf16File(version5)},
      {"UTF-8 with byte-order mark", "\xEF\xBB\xBF" + version5},
      {"UTF-8 with CR LF", [&] {
         std::string crlf;
         for (char c : version5) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
         return crlf;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Import(c.bytes), RegStatus::Ok);
    const char* key = "SOFTWARE\\ORN\\Messaging";
    EXPECT_EQ(ValueOf(Hive::LocalMachine, key, "").data, Sz("default"));
    // The value is looked up as "TIMEOUT", so names match whatever their case.
    EXPECT_EQ(ValueOf(Hive::LocalMachine, key, "TIMEOUT").data, Sz("31"));
    RegValue path = ValueOf(Hive::LocalMachine, key, "Path");
    EXPECT_EQ(path.type, RegType::ExpandString);
    EXPECT_EQ(path.data, Sz("%TEMP%"));
    // The hex(7) bytes are UTF-16LE "a", zero, "é", zero, zero, and are stored as UTF-8: 61 00 C3
    // A9 00 00.
    EXPECT_EQ(ValueOf(Hive::LocalMachine, key, "List").data, Bytes(std::string("a\0\xC3\xA9\0\0", 6)));
    EXPECT_EQ(ValueOf(Hive::LocalMachine, key, "Data").data, (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(ValueOf(Hive::LocalMachine, key, "Big").type, RegType::Qword);
    EXPECT_EQ(ValueOf(Hive::LocalMachine, key, "Flag").data, (std::vector<uint8_t>{0x2a, 0, 0, 0}));
    // A key under HKEY_CLASSES_ROOT lands in the machine store under SOFTWARE\Classes.
    EXPECT_EQ(ValueOf(Hive::LocalMachine, "SOFTWARE\\Classes\\.orn", "").data, Sz("OrnMessage"));
    ASSERT_EQ(RegistryKey::DeleteTree(Hive::LocalMachine, "SOFTWARE\\ORN"), RegStatus::Ok);
  }

  // In an 8-bit REGEDIT4 file, text data is 8-bit too.
  ASSERT_EQ(Import("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\ORN]\r\n\"Path\"=hex(2):25,54,25,00\r\n"),
            RegStatus::Ok);
  EXPECT_EQ(ValueOf(Hive::CurrentUser, "Software\\ORN", "Path").data, Sz("%T%"));
}

TEST_F(RegScriptTest, EightBitFilesThatAreNotUtf8AreWindows1252) {
  struct Case {
    const char* what;
    std::string file;
    std::string stored;  // the value "v" of HKCU\Software\ORN\Enc, with its zero
  };
  // The expected bytes are UTF-8: E9 becomes C3 A9, and 80, 93, 94 and 9F become the code page's
  // characters in two or three bytes each. A byte the code page leaves undefined, 81, becomes the
  // character with the same number, C2 81.
  const std::vector<Case> cases = {
      {"Latin-1 e-acute", "REGEDIT4\r\n[HKCU\\Software\\ORN\\Enc]\r\n\"v\"=\"caf\xE9\"\r\n", "caf\xC3\xA9"},
      {"code page's own characters", "REGEDIT4\n[HKCU\\Software\\ORN\\Enc]\n\"v\"=\"\x80 \x93x\x94 \x9F\"\n",
       "\xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D \xC5\xB8"},
      {"byte the code page leaves undefined", "REGEDIT4\n[HKCU\\Software\\ORN\\Enc]\n\"v\"=\"\x81\"\n", "\xC2\x81"},
      {"UTF-8 file stays UTF-8", "REGEDIT4\n[HKCU\\Software\\ORN\\Enc]\n\"v\"=\"caf\xC3\xA9\"\n", "caf\xC3\xA9"},
      {"hex text data in a Windows-1252 file", "REGEDIT4\n[HKCU\\Software\\ORN\\Enc]\n\"n\"=\"\xE9\"\n\"v\"=hex(2):c3,a9,00\n",
       "\xC3\x83\xC2\xA9"},
      {"hex text data that is not UTF-8", "REGEDIT4\n[HKCU\\Software\\ORN\\Enc]\n\"v\"=hex(2):e9,00\n", "\xC3\xA9"},
  };
  // In the hex cases, the "é" on the earlier line makes the whole file Windows-1252, so hex(2)
  // c3,a9 is converted as two characters into four bytes. In an otherwise ASCII file, hex(2) e9,
  // which is not UTF-8, is converted like text to C3 A9.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Import(c.file), RegStatus::Ok);
    EXPECT_EQ(ValueOf(Hive::CurrentUser, "Software\\ORN\\Enc", "v").data, Sz(c.stored));
    // What the store holds can always be exported as UTF-16.
    RegScript script;
    std::string bytes;
    ASSERT_EQ(ReadKeyTree(Hive::CurrentUser, "Software\\ORN\\Enc", ScriptFormat::Version5, &script), RegStatus::Ok);
    const ScriptStatus formatted = FormatRegScript(script, &bytes);
    EXPECT_TRUE(formatted.ok()) << formatted.reason;
    ASSERT_EQ(RegistryKey::DeleteTree(Hive::CurrentUser, "Software\\ORN\\Enc"), RegStatus::Ok);
  }
}

TEST_F(RegScriptTest, DeletionsRemoveValuesAndKeyTrees) {
  ASSERT_EQ(Import("REGEDIT4\n[HKCU\\Software\\ORN\\A\\B]\n\"x\"=\"1\"\n[HKCU\\Software\\ORN\\Keep]\n"
                   "\"old\"=\"1\"\n\"stay\"=\"1\"\n"),
            RegStatus::Ok);
  // The second import deletes tree A together with its subkey B, and deletes a key and a value
  // that never existed without failing. It also deletes "old" by the name "OLD".
  ASSERT_EQ(Import("REGEDIT4\n[-HKCU\\Software\\ORN\\A]\n[-HKCU\\Software\\ORN\\Missing]\n"
                   "[HKCU\\Software\\ORN\\Keep]\n\"OLD\"=-\n\"never there\"=-\n"),
            RegStatus::Ok);
  RegistryKey key;
  EXPECT_EQ(RegistryKey::Open(Hive::CurrentUser, "Software\\ORN\\A", RegAccess::Read, &key), RegStatus::NotFound);
  ASSERT_EQ(RegistryKey::Open(Hive::CurrentUser, "Software\\ORN\\Keep", RegAccess::Read, &key), RegStatus::Ok);
  std::vector<std::string> names;
  ASSERT_EQ(key.EnumValues(&names), RegStatus::Ok);
  EXPECT_THAT(names, ::testing::ElementsAre("stay"));
}

TEST(RegScriptParse, MalformedFilesNameTheBadLine) {
  struct Case {
    const char* text;
    int line;
    const char* reason;
  };
  const Case cases[] = {
      {"", 1, "not a registry script"},
      {"REGEDIT5\n[HKLM\\X]\n", 1, "not a registry script"},
      {"REGEDIT4\n\n\"x\"=\"1\"\n", 3, "value before any [key]"},
      {"REGEDIT4\n[HKLM\\X\n", 2, "missing ]"},
      {"REGEDIT4\n[HKEY_USERS\\X]\n", 2, "unknown root key"},
      {"REGEDIT4\n[HKLM\\X\\\\Y]\n", 2, "empty key name"},
      {"REGEDIT4\n[-HKCU]\n", 2, "root key cannot be deleted"},
      {"REGEDIT4\n[HKLM\\X]\n\"x\"=\"open\n", 3, "unterminated string"},
      {"REGEDIT4\n[HKLM\\X]\n\"x=\"1\"\n", 3, "= expected"},
      {"REGEDIT4\n[HKLM\\X]\n\"x\n", 3, "unterminated value name"},
      {"REGEDIT4\n[HKLM\\X]\n\"x\"=\"1\" trailing\n", 3, "after the closing quote"},
      {"REGEDIT4\n[HKLM\\X]\n\"x\"=dword:123456789\n", 3, "bad dword"},
      {"REGEDIT4\n[HKLM\\X]\n\"x\"=dword:xyz\n", 3, "bad dword"},
      {"REGEDIT4\n[HKLM\\X]\n\"x\"=hex:01,zz\n", 3, "bad hex byte \"zz\""},
      {"REGEDIT4\n[HKLM\\X]\n\"x\"=hex:01,,02\n", 3, "bad hex byte \"\""},
      {"REGEDIT4\n[HKLM\\X]\n\"x\"=hex:01,\\\n  02,\\\n  123\n", 5, "bad hex byte \"123\""},
      {"REGEDIT4\n[HKLM\\X]\n\"x\"=hex:01,\\\n", 3, "continuation line missing"},
      {"REGEDIT4\n[HKLM\\X]\n\"x\"=hex(q):01\n", 3, "bad value type"},
      {"REGEDIT4\n[HKLM\\X]\n\"x\"=text\n", 3, "unknown kind of value data"},
      {"REGEDIT4\n[-HKLM\\X]\n\"x\"=\"1\"\n", 3, "key that is being deleted"},
      {"REGEDIT4\n[HKLM\\X]\nstray words\n", 3, "not a key, a value or a comment"},
      {"Windows Registry Editor Version 5.00\n[HKLM\\X]\n\"x\"=hex(2):41,00,42\n", 3, "not valid UTF-16"},
      {"Windows Registry Editor Version 5.00\n[HKLM\\X]\n\"x\"=hex(7):00,d8,41,00\n", 3, "not valid UTF-16"},
      {"\xEF\xBB\xBFREGEDIT4\n[HKLM\\X]\n\"x\"=\"caf\xE9\"\n", 3, "marked as UTF-8 but is not"},
  };
  for (const Case& c : cases) {
    RegScript script;
    const ScriptStatus error = ParseRegScript(c.text, &script);
    EXPECT_FALSE(error.ok()) << c.text;
    EXPECT_EQ(error.line, c.line) << c.text;
    EXPECT_THAT(error.reason, HasSubstr(c.reason)) << c.text;
  }
  // A file that is not UTF-16 after its byte-order mark: the line of the fault.
  std::string broken = Utf16File("REGEDIT4\r\n[HKLM\\X]\r\n") + std::string("\x00\xDC", 2);
  RegScript script;
  const ScriptStatus error = ParseRegScript(broken, &script);
  EXPECT_FALSE(error.ok());
  EXPECT_EQ(error.line, 3);
}

TEST(TextEncoding, RejectsInvalidUtf8) {
  std::string out;
  // A truncated sequence, an overlong form, an encoded surrogate, a code point above U+10FFFF and
  // the byte FF must all be rejected.
  for (std::string bad : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF"}) {
    EXPECT_FALSE(Utf8ToUtf16Le(bad, &out)) << bad;
  }
  EXPECT_TRUE(Utf8ToUtf16Le("\xF0\x9F\x98\x80", &out));
  // U+1F600 becomes the surrogate pair D83D DE00, with each unit written low byte first.
  EXPECT_EQ(out, std::string("\x3D\xD8\x00\xDE", 4));
}

}  // namespace
}  // namespace orn::regscript
