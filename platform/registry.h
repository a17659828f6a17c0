// The registry: hierarchical keys holding typed values, in three hives.
//
// Keys and value names are matched without regard to case and stored as
// written. Paths use backslashes ("SOFTWARE\ORN\Messaging"). The machine
// hive and each user's hive live in their own store (see folders.h for where);
// HKEY_CLASSES_ROOT is a view of the machine hive's "SOFTWARE\Classes".
//
// Every write is one transaction of its own unless it runs inside
// RunInTransaction; once committed it is in the store's own file. Several
// processes and threads may use the stores at once. A user who may not
// change the machine store reads the copy of it that its writers publish
// after each commit (registry_snapshot.h), never its live files; waits for
// another program's lock end after a time limit. Calls never throw; each
// answers a RegStatus.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orn::platform {

namespace registry_internal {
class RegistryStore;
}

enum class Hive { LocalMachine, CurrentUser, ClassesRoot };

// Value types, numbered as the registry editor's hex(n) notation numbers them.
enum class RegType : uint32_t {
  None = 0,
  String = 1,        // REG_SZ: text and its terminating zero
  ExpandString = 2,  // REG_EXPAND_SZ: as String; never expanded by the store
  Binary = 3,        // REG_BINARY
  Dword = 4,         // REG_DWORD: 4 bytes, little-endian
  MultiString = 7,   // REG_MULTI_SZ: zero-terminated texts, then one more zero
  Qword = 11,        // REG_QWORD: 8 bytes, little-endian
};

enum class [[nodiscard]] RegStatus {
  Ok,
  NotFound,      // the key or value does not exist (or the key was deleted)
  AccessDenied,  // a write to a hive this user may not change
  MoreData,      // the value does not fit the caller's buffer; nothing copied
  WrongType,     // a typed read of a value stored with another type
  InvalidArgument,
  StoreError,    // the store cannot be opened, is corrupt, or stayed busy
};
const char* ToString(RegStatus status);

enum class RegAccess { Read, Write };  // Write includes Read

struct RegValue {
  RegType type = RegType::None;
  std::vector<uint8_t> data;  // the bytes exactly as stored
};

class RegistryKey {
 public:
  RegistryKey();
  ~RegistryKey();
  RegistryKey(RegistryKey&&) noexcept;
  RegistryKey& operator=(RegistryKey&&) noexcept;
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  // Opens an existing key ("" opens the hive's root; until a store has been
  // written, reads find nothing in it, not even its root). Write access to the
  // machine hive is refused with AccessDenied when this user may not change
  // its store, as the system refuses a non-administrator.
  static RegStatus Open(Hive hive, std::string_view path, RegAccess access, RegistryKey* key);
  // Opens the key for writing, creating it and its missing parents.
  static RegStatus Create(Hive hive, std::string_view path, RegistryKey* key);
  // Deletes the key with all its subkeys and values. NotFound when missing.
  static RegStatus DeleteTree(Hive hive, std::string_view path);

  RegStatus OpenSubKey(std::string_view path, RegAccess access, RegistryKey* key) const;
  RegStatus CreateSubKey(std::string_view path, RegistryKey* key) const;
  RegStatus DeleteSubKeyTree(std::string_view path) const;

  // Reads a value into a caller's buffer of *size bytes, as the system call
  // does: on return *size holds the value's length; when the buffer is too
  // small the answer is MoreData and nothing is copied. buffer may be null to
  // ask only for type and size. An empty name reads the key's default value.
  RegStatus QueryValue(std::string_view name, RegType* type, void* buffer, uint32_t* size) const;
  RegStatus GetValue(std::string_view name, RegValue* value) const;
  // Reads a String or ExpandString value into a buffer of buffer_size bytes:
  // the text and its terminating zero must fit, else MoreData. A stored value
  // without a terminating zero reads the same. Other types give WrongType.
  RegStatus ReadString(std::string_view name, size_t buffer_size, std::string* text) const;
  // The setting as a text: the String value read as ReadString does, or the
  // fallback when the key is not open or the value is missing, of another
  // type or longer than the buffer.
  std::string StringOr(std::string_view name, size_t buffer_size, std::string_view fallback = {}) const;
  // Reads a value whose data is at most 4 bytes (a DWORD), as a 4-byte read
  // of the system call does; larger values give MoreData.
  RegStatus ReadDword(std::string_view name, uint32_t* value) const;
  // The setting as a number: the value read as ReadDword does, or the
  // fallback when the key is not open or the value is missing or larger.
  uint32_t DwordOr(std::string_view name, uint32_t fallback) const;
  RegStatus ReadQword(std::string_view name, uint64_t* value) const;
  RegStatus ReadMultiString(std::string_view name, std::vector<std::string>* texts) const;

  // Texts are stored as UTF-8: a name, or the data of a String, ExpandString
  // or MultiString value, that is not valid UTF-8 is refused with
  // InvalidArgument and nothing is written (the same for key names given to
  // Create and CreateSubKey), so that every reader, and an export as UTF-16,
  // can take the store's texts as they are.
  RegStatus SetValue(std::string_view name, const RegValue& value) const;
  // Stores the text followed by its terminating zero.
  RegStatus SetString(std::string_view name, std::string_view text, RegType type = RegType::String) const;
  RegStatus SetDword(std::string_view name, uint32_t value) const;
  RegStatus SetQword(std::string_view name, uint64_t value) const;
  RegStatus SetBinary(std::string_view name, const std::vector<uint8_t>& bytes) const;
  RegStatus SetMultiString(std::string_view name, const std::vector<std::string>& texts) const;
  RegStatus DeleteValue(std::string_view name) const;

  // Names as written, in the order they were created.
  RegStatus EnumSubKeys(std::vector<std::string>* names) const;
  RegStatus EnumValues(std::vector<std::string>* names) const;

  bool IsOpen() const;
  void Close();

 private:
  struct Impl;
  RegStatus Attach(std::shared_ptr<registry_internal::RegistryStore> store, int64_t start,
                   const std::vector<std::string>& names, RegAccess access, bool create);
  std::unique_ptr<Impl> impl_;
};

// Runs fn with every registry write of this thread to the hive's store joined
// into one transaction: committed when fn answers Ok, rolled back otherwise
// (fn's status is then the answer). A transaction inside another one is undone
// alone when it fails. Other threads' calls to that store wait until fn ends,
// and other processes' writes wait (up to a time limit) for the commit. When
// one transaction encloses another store's, take the machine store's first.
// AccessDenied without running fn when this user may not change the store.
RegStatus RunInTransaction(Hive hive, const std::function<RegStatus()>& fn);

// What a hive's store is now, for telling whether something read from it
// earlier may be stale: two marks of the same hive are equal only when the
// store has not changed in between (no commit by this process or another,
// the same store file and connection). Cheap enough to take before each use
// of a value read earlier.
struct RegistryChangeMark {
  uint64_t store = 0;          // which store of this process
  uint64_t connection = 0;     // which connection to it; 0 when none is open
  int64_t others_commits = 0;  // changes as other connections commit them
  int64_t own_changes = 0;     // rows changed through this connection
  bool operator==(const RegistryChangeMark&) const = default;
};
RegistryChangeMark CurrentChangeMark(Hive hive);

// Closes the stores this process holds open (tests that move ORN_ROOT). A
// process that forks and uses the registry in the child calls it before fork:
// open stores must not be carried into the child.
void CloseRegistryStores();

// A readable account of this thread's last StoreError or AccessDenied: which
// store and what went wrong. Empty before the first such failure.
std::string LastRegistryError();

// Splits a key name written with its hive ("HKEY_LOCAL_MACHINE\SOFTWARE\ORN",
// also "HKLM\...", "HKCU\...", "HKCR\...", without regard to case) into the
// hive and the path below it. False when the hive is not one of the three.
bool ParseHiveName(std::string_view full_name, Hive* hive, std::string* path);
// Whether two key or value names name the same thing to the registry.
bool SameRegistryName(std::string_view a, std::string_view b);
// The hive's full name, "HKEY_LOCAL_MACHINE" and so on.
const char* HiveName(Hive hive);

}  // namespace orn::platform
