/*
 * Maps registry-style keys and values onto a RegistryStore: the current-user hive uses the user
 * store, and the other hives use the machine store, with classes root placed under
 * SOFTWARE\Classes. A RegistryKey holds in its Impl the shared store, the key's id and the access
 * it was opened with. Every read goes through the store's Use and every change through its Write,
 * which first checks that the key still exists. Values are typed byte strings: numbers are
 * little-endian and texts zero-terminated UTF-8. Arguments are checked before any store call, and
 * every result is a RegStatus.
 */
#include "platform/registry.h"

#include <cstring>
#include <utility>

#include "platform/registry_db.h"
#include "platform/registry_store.h"
#include "platform/text.h"

namespace orn::platform {

using registry_internal::kRootKeyId;
using registry_internal::RegistryDb;
using registry_internal::RegistryStore;
using registry_internal::StoreKind;

namespace {

// The limit for each key name, checked in SplitKeyPath.
constexpr size_t kMaxKeyNameLength = 255;
// The limit for a value name, checked only by SetValue.
constexpr size_t kMaxValueNameLength = 16383;

struct HiveInfo {
  Hive hive;
  const char* name;
  const char* abbreviation;
};

// ParseHiveName accepts either spelling, and HiveName returns the full name.
constexpr HiveInfo kHives[] = {
    {Hive::LocalMachine, "HKEY_LOCAL_MACHINE", "HKLM"},
    {Hive::CurrentUser, "HKEY_CURRENT_USER", "HKCU"},
    {Hive::ClassesRoot, "HKEY_CLASSES_ROOT", "HKCR"},
};

std::shared_ptr<RegistryStore> StoreOf(Hive hive) {
  // LocalMachine and ClassesRoot share the machine store and differ only by the prefix that
  // HivePath adds.
  return RegistryStore::For(hive == Hive::CurrentUser ? StoreKind::User : StoreKind::Machine);
}

// Splits "A\B\C" into its key names. Leading and trailing backslashes are
// ignored; an empty name between two backslashes is not a key name.
bool SplitKeyPath(std::string_view path, std::vector<std::string>* names) {
  while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  // For "\A\\B\" the trim leaves "A\\B", which yields "A" and then an empty name, so it fails. An
  // empty path yields no names and succeeds, meaning the start key itself.
  while (!path.empty()) {
    size_t end = path.find('\\');
    std::string_view name = path.substr(0, end);
    if (name.empty() || name.size() > kMaxKeyNameLength) return false;
    names->emplace_back(name);
    // When no backslash remains, the last name empties path and ends the loop.
    path = end == std::string_view::npos ? std::string_view() : path.substr(end + 1);
  }
  return true;
}

// The key names from the store's root to the hive's path.
bool HivePath(Hive hive, std::string_view path, std::vector<std::string>* names) {
  // Cleared first because SplitKeyPath appends to what is there.
  names->clear();
  // For ClassesRoot, "txtfile" becomes SOFTWARE, Classes, txtfile in the machine store.
  if (hive == Hive::ClassesRoot) *names = {"SOFTWARE", "Classes"};
  return SplitKeyPath(path, names);
}

bool IsStringType(RegType type) { return type == RegType::String || type == RegType::ExpandString; }

// What a write may store: names, and the data of the text types, are UTF-8.
bool IsStorable(std::string_view name, const RegValue& value) {
  // The name is checked for every type, including binary and number types.
  if (!IsValidUtf8(name)) return false;
  if (!IsStringType(value.type) && value.type != RegType::MultiString) return true;
  return IsValidUtf8(std::string_view(reinterpret_cast<const char*>(value.data.data()), value.data.size()));
}

bool AreUtf8(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (!IsValidUtf8(name)) return false;
  }
  return true;
}

// Little-endian number of at most width bytes; longer data does not fit.
RegStatus ReadLittleEndian(const RegValue& value, size_t width, uint64_t* number) {
  // Shorter data is accepted: two bytes {0x34, 0x12} read as 0x1234, while five bytes for a
  // four-byte number give MoreData.
  if (value.data.size() > width) return RegStatus::MoreData;
  *number = 0;
  // Walks from the last byte to the first, so byte i ends up at bits 8*i and above.
  for (size_t i = value.data.size(); i-- > 0;) *number = (*number << 8) | value.data[i];
  return RegStatus::Ok;
}

std::vector<uint8_t> LittleEndian(uint64_t number, size_t width) {
  std::vector<uint8_t> bytes(width);
  // 0x1234 at width 4 gives {0x34, 0x12, 0, 0}.
  for (size_t i = 0; i < width; ++i) bytes[i] = static_cast<uint8_t>(number >> (8 * i));
  return bytes;
}

}  // namespace

const char* ToString(RegStatus status) {
  switch (status) {
    case RegStatus::Ok: return "Ok";
    case RegStatus::NotFound: return "NotFound";
    case RegStatus::AccessDenied: return "AccessDenied";
    case RegStatus::MoreData: return "MoreData";
    case RegStatus::WrongType: return "WrongType";
    case RegStatus::InvalidArgument: return "InvalidArgument";
    case RegStatus::StoreError: return "StoreError";
  }
  // Reached only for a value outside the enumeration.
  return "Unknown";
}

bool SameRegistryName(std::string_view a, std::string_view b) {
  return EqualsIgnoringCase(a, b);
}

const char* HiveName(Hive hive) {
  for (const HiveInfo& info : kHives) {
    if (info.hive == hive) return info.name;
  }
  return "";
}

bool ParseHiveName(std::string_view full_name, Hive* hive, std::string* path) {
  // "HKCU\Software\X" gives the current-user hive and the path "Software\X"; a name with no
  // backslash gives an empty path. The path itself is checked later, by Open or Create.
  size_t end = full_name.find('\\');
  std::string_view first = full_name.substr(0, end);
  for (const HiveInfo& info : kHives) {
    if (SameRegistryName(first, info.name) || SameRegistryName(first, info.abbreviation)) {
      *hive = info.hive;
      *path = end == std::string_view::npos ? std::string() : std::string(full_name.substr(end + 1));
      return true;
    }
  }
  return false;
}

struct RegistryKey::Impl {
  std::shared_ptr<RegistryStore> store;
  int64_t key_id;
  RegAccess access;

  RegStatus Get(std::string_view name, RegValue* value) const {
    return store->Use(RegAccess::Read, [&](RegistryDb& db) { return db.GetValue(key_id, name, value); });
  }
  // Runs a change of this key as one write, refused on a key opened for reading.
  RegStatus Change(const std::function<RegStatus(RegistryDb&)>& change) const {
    // Checked before any store work, so a read-only key never starts a write.
    if (access != RegAccess::Write) return RegStatus::AccessDenied;
    return store->Write([&](RegistryDb& db) {
      // The key may have been deleted since it was opened, for example through another key. The
      // check and the change run in the same write, so the change never reaches a deleted key.
      RegStatus status = db.KeyExists(key_id);
      return status == RegStatus::Ok ? change(db) : status;
    });
  }
};

namespace {

// Finds (or creates) the key names below start in the store.
RegStatus FindKeyAt(RegistryStore& store, int64_t start, const std::vector<std::string>& names,
                    RegAccess access, bool create, int64_t* key_id) {
  // Only Create and CreateSubKey pass create, and always with write access.
  if (create) return store.Write([&](RegistryDb& db) { return db.CreatePath(start, names, key_id); });
  return store.Use(access, [&](RegistryDb& db) { return db.ResolvePath(start, names, key_id); });
}

RegStatus DeleteKeyAt(const std::shared_ptr<RegistryStore>& store, int64_t start,
                      const std::vector<std::string>& names) {
  return store->Write([&](RegistryDb& db) {
    int64_t key_id = 0;
    RegStatus status = db.ResolvePath(start, names, &key_id);
    // Resolving and deleting in one write means both see the same state of the store.
    return status == RegStatus::Ok ? db.DeleteTree(key_id) : status;
  });
}

}  // namespace

RegistryKey::RegistryKey() = default;
RegistryKey::~RegistryKey() = default;
RegistryKey::RegistryKey(RegistryKey&&) noexcept = default;
RegistryKey& RegistryKey::operator=(RegistryKey&&) noexcept = default;

RegStatus RegistryKey::Attach(std::shared_ptr<registry_internal::RegistryStore> store, int64_t start,
                              const std::vector<std::string>& names, RegAccess access, bool create) {
  int64_t key_id = 0;
  RegStatus status = FindKeyAt(*store, start, names, access, create, &key_id);
  // The new key replaces this one only now: start may belong to this key.
  if (status == RegStatus::Ok) {
    impl_ = std::make_unique<Impl>(Impl{std::move(store), key_id, access});
  } else {
    // A failed lookup leaves this key closed rather than pointing at its earlier key.
    impl_.reset();
  }
  return status;
}

bool RegistryKey::IsOpen() const { return impl_ != nullptr; }

void RegistryKey::Close() { impl_.reset(); }

RegStatus RegistryKey::Open(Hive hive, std::string_view path, RegAccess access, RegistryKey* key) {
  std::vector<std::string> names;
  if (!key || !HivePath(hive, path, &names)) return RegStatus::InvalidArgument;
  // Closing is fine here because the start is the store's root, not this key.
  key->Close();
  return key->Attach(StoreOf(hive), kRootKeyId, names, access, false);
}

RegStatus RegistryKey::Create(Hive hive, std::string_view path, RegistryKey* key) {
  std::vector<std::string> names;
  if (!key || !HivePath(hive, path, &names) || !AreUtf8(names)) return RegStatus::InvalidArgument;
  key->Close();
  return key->Attach(StoreOf(hive), kRootKeyId, names, RegAccess::Write, true);
}

RegStatus RegistryKey::DeleteTree(Hive hive, std::string_view path) {
  std::vector<std::string> names, below_hive;
  // A hive itself cannot be deleted.
  if (!SplitKeyPath(path, &below_hive) || below_hive.empty() || !HivePath(hive, path, &names)) {
    return RegStatus::InvalidArgument;
  }
  return DeleteKeyAt(StoreOf(hive), kRootKeyId, names);
}

RegStatus RegistryKey::OpenSubKey(std::string_view path, RegAccess access, RegistryKey* key) const {
  std::vector<std::string> names;
  if (!impl_ || !key || !SplitKeyPath(path, &names)) return RegStatus::InvalidArgument;
  // Attach takes the store by value, so a copy exists before Attach may reset impl_ when key is
  // this object.
  return key->Attach(impl_->store, impl_->key_id, names, access, false);
}

RegStatus RegistryKey::CreateSubKey(std::string_view path, RegistryKey* key) const {
  std::vector<std::string> names;
  if (!impl_ || !key || !SplitKeyPath(path, &names) || !AreUtf8(names)) return RegStatus::InvalidArgument;
  // Checked here because Attach would open the new key for writing whatever access this key has.
  if (impl_->access != RegAccess::Write) return RegStatus::AccessDenied;
  return key->Attach(impl_->store, impl_->key_id, names, RegAccess::Write, true);
}

RegStatus RegistryKey::DeleteSubKeyTree(std::string_view path) const {
  std::vector<std::string> names;
  // An empty path is refused so this call cannot delete the key itself.
  if (!impl_ || !SplitKeyPath(path, &names) || names.empty()) return RegStatus::InvalidArgument;
  return DeleteKeyAt(impl_->store, impl_->key_id, names);
}

RegStatus RegistryKey::QueryValue(std::string_view name, RegType* type, void* buffer, uint32_t* size) const {
  // A null buffer with a size asks only for the length; a buffer without a size is refused.
  if (!impl_ || (buffer && !size)) return RegStatus::InvalidArgument;
  RegValue value;
  RegStatus status = impl_->Get(name, &value);
  if (status != RegStatus::Ok) return status;
  if (type) *type = value.type;
  const auto length = static_cast<uint32_t>(value.data.size());
  // With *size 4 and six stored bytes, the result is MoreData, nothing is copied, and *size
  // becomes 6.
  if (buffer && *size < length) status = RegStatus::MoreData;
  if (buffer && status == RegStatus::Ok && length > 0) std::memcpy(buffer, value.data.data(), length);
  if (size) *size = length;
  return status;
}

RegStatus RegistryKey::GetValue(std::string_view name, RegValue* value) const {
  if (!impl_ || !value) return RegStatus::InvalidArgument;
  return impl_->Get(name, value);
}

RegStatus RegistryKey::ReadString(std::string_view name, size_t buffer_size, std::string* text) const {
  if (!impl_ || !text) return RegStatus::InvalidArgument;
  RegValue value;
  RegStatus status = impl_->Get(name, &value);
  if (status != RegStatus::Ok) return status;
  if (!IsStringType(value.type)) return RegStatus::WrongType;
  const std::vector<uint8_t>& data = value.data;
  const bool terminated = !data.empty() && data.back() == 0;
  // buffer_size counts the terminating zero: "abc" needs 4 whether it is stored as four bytes with
  // its zero or as three without.
  if ((terminated ? data.size() : data.size() + 1) > buffer_size) return RegStatus::MoreData;
  // The text ends at its first zero, as a reader of the buffer sees it.
  std::string bytes(data.begin(), data.end());
  text->assign(bytes.c_str());
  return RegStatus::Ok;
}

std::string RegistryKey::StringOr(std::string_view name, size_t buffer_size, std::string_view fallback) const {
  std::string text;
  if (ReadString(name, buffer_size, &text) != RegStatus::Ok) return std::string(fallback);
  return text;
}

RegStatus RegistryKey::ReadDword(std::string_view name, uint32_t* number) const {
  if (!impl_ || !number) return RegStatus::InvalidArgument;
  RegValue value;
  uint64_t read = 0;
  RegStatus status = impl_->Get(name, &value);
  if (status == RegStatus::Ok) status = ReadLittleEndian(value, 4, &read);
  // The cast keeps every bit, because ReadLittleEndian accepted at most four bytes.
  if (status == RegStatus::Ok) *number = static_cast<uint32_t>(read);
  return status;
}

uint32_t RegistryKey::DwordOr(std::string_view name, uint32_t fallback) const {
  uint32_t number = 0;
  return ReadDword(name, &number) == RegStatus::Ok ? number : fallback;
}

RegStatus RegistryKey::ReadQword(std::string_view name, uint64_t* number) const {
  if (!impl_ || !number) return RegStatus::InvalidArgument;
  RegValue value;
  RegStatus status = impl_->Get(name, &value);
  return status == RegStatus::Ok ? ReadLittleEndian(value, 8, number) : status;
}

RegStatus RegistryKey::ReadMultiString(std::string_view name, std::vector<std::string>* texts) const {
  if (!impl_ || !texts) return RegStatus::InvalidArgument;
  RegValue value;
  RegStatus status = impl_->Get(name, &value);
  if (status != RegStatus::Ok) return status;
  if (value.type != RegType::MultiString) return RegStatus::WrongType;
  texts->clear();
  // Texts end at zeros; an empty text (two zeros in a row) ends the list.
  std::string current;
  // "a\0b\0\0" gives {"a", "b"}, and "a\0\0b\0" gives only {"a"}, because the empty text stops the
  // reading.
  for (uint8_t byte : value.data) {
    if (byte != 0) {
      current.push_back(static_cast<char>(byte));
    } else if (current.empty()) {
      break;
    } else {
      texts->push_back(std::move(current));
      current.clear();
    }
  }
  // A last text without its zero is still kept.
  if (!current.empty()) texts->push_back(std::move(current));
  return RegStatus::Ok;
}

RegStatus RegistryKey::SetValue(std::string_view name, const RegValue& value) const {
  // Names are limited in length and, like text data, must be UTF-8.
  if (!impl_ || name.size() > kMaxValueNameLength || !IsStorable(name, value)) return RegStatus::InvalidArgument;
  return impl_->Change([&](RegistryDb& db) { return db.PutValue(impl_->key_id, name, value); });
}

RegStatus RegistryKey::SetString(std::string_view name, std::string_view text, RegType type) const {
  if (!IsStringType(type)) return RegStatus::InvalidArgument;
  RegValue value{type, std::vector<uint8_t>(text.begin(), text.end())};
  // Stored with a terminating zero, which ReadString accepts.
  value.data.push_back(0);
  return SetValue(name, value);
}

RegStatus RegistryKey::SetDword(std::string_view name, uint32_t number) const {
  return SetValue(name, RegValue{RegType::Dword, LittleEndian(number, 4)});
}

RegStatus RegistryKey::SetQword(std::string_view name, uint64_t number) const {
  return SetValue(name, RegValue{RegType::Qword, LittleEndian(number, 8)});
}

RegStatus RegistryKey::SetBinary(std::string_view name, const std::vector<uint8_t>& bytes) const {
  return SetValue(name, RegValue{RegType::Binary, bytes});
}

RegStatus RegistryKey::SetMultiString(std::string_view name, const std::vector<std::string>& texts) const {
  RegValue value{RegType::MultiString, {}};
  for (const std::string& text : texts) {
    // An empty text or one with a zero inside would end the list early.
    if (text.empty() || text.find('\0') != std::string::npos) return RegStatus::InvalidArgument;
    value.data.insert(value.data.end(), text.begin(), text.end());
    value.data.push_back(0);
  }
  // The final zero ends the list; an empty list stores one zero, which reads back as no texts.
  value.data.push_back(0);
  return SetValue(name, value);
}

RegStatus RegistryKey::DeleteValue(std::string_view name) const {
  if (!impl_) return RegStatus::InvalidArgument;
  // Goes through Change, so a key opened for reading gets AccessDenied.
  return impl_->Change([&](RegistryDb& db) { return db.DeleteValue(impl_->key_id, name); });
}

RegStatus RegistryKey::EnumSubKeys(std::vector<std::string>* names) const {
  if (!impl_ || !names) return RegStatus::InvalidArgument;
  return impl_->store->Use(RegAccess::Read, [&](RegistryDb& db) {
    // A deleted key reports its status instead of an empty list.
    RegStatus status = db.KeyExists(impl_->key_id);
    return status == RegStatus::Ok ? db.ListSubKeys(impl_->key_id, names) : status;
  });
}

RegStatus RegistryKey::EnumValues(std::vector<std::string>* names) const {
  if (!impl_ || !names) return RegStatus::InvalidArgument;
  return impl_->store->Use(RegAccess::Read, [&](RegistryDb& db) {
    RegStatus status = db.KeyExists(impl_->key_id);
    return status == RegStatus::Ok ? db.ListValues(impl_->key_id, names) : status;
  });
}

RegStatus RunInTransaction(Hive hive, const std::function<RegStatus()>& fn) {
  // A missing function is refused before the store is reached.
  if (!fn) return RegStatus::InvalidArgument;
  return StoreOf(hive)->RunInTransaction(fn);
}

RegistryChangeMark CurrentChangeMark(Hive hive) { return StoreOf(hive)->ChangeMark(); }

void CloseRegistryStores() { RegistryStore::CloseAll(); }

}  // namespace orn::platform
