/*
 * Moves a parsed script into the registry and reads a key tree back out as a script.
 * ApplyRegScript wraps a loop that calls ApplyKey for each key, in file order, in one store
 * transaction per store the script touches, with the machine store's transaction outermost.
 * ApplyKey stops at the first failed change and leaves its message in *error. ReadKeyTree first
 * turns the requested path into the spelling the store keeps, using StoredPath. ReadKey then walks
 * the tree depth first, listing each key before its subkeys.
 */
#include "tools/ornreg/script_registry.h"

#include <functional>
#include <vector>

namespace orn::regscript {
namespace {

using platform::Hive;
using platform::RegAccess;
using platform::RegistryKey;
using platform::RegStatus;

// For an empty path this is the hive's name alone; otherwise the path follows a backslash, so
// "Software\ORN" gives the hive's name then "\Software\ORN".
std::string FullName(Hive hive, std::string_view path) {
  std::string name = platform::HiveName(hive);
  if (!path.empty()) name += "\\" + std::string(path);
  return name;
}

RegStatus ApplyKey(const ScriptKey& key, std::string* error) {
  const std::string name = FullName(key.hive, key.path);
  // A tree that is already gone counts as deleted, so "[-...]" for a missing key succeeds; any
  // other failure is reported with the key's full name.
  if (key.remove) {
    RegStatus status = RegistryKey::DeleteTree(key.hive, key.path);
    if (status == RegStatus::NotFound) return RegStatus::Ok;
    if (status != RegStatus::Ok) *error = DescribeFailure(status, "cannot delete " + name);
    return status;
  }
  RegistryKey opened;
  RegStatus status = RegistryKey::Create(key.hive, key.path, &opened);
  if (status != RegStatus::Ok) {
    *error = DescribeFailure(status, "cannot create " + name);
    return status;
  }
  // Values change in script order and the first failure ends the loop; the changes already made
  // are left for the enclosing transaction to undo.
  for (const ScriptValue& value : key.values) {
    status = value.remove ? opened.DeleteValue(value.name) : opened.SetValue(value.name, value.value);
    // Only a delete turns NotFound into success; a NotFound from SetValue still fails.
    if (value.remove && status == RegStatus::NotFound) status = RegStatus::Ok;
    if (status != RegStatus::Ok) {
      *error = DescribeFailure(status, "cannot change value \"" + value.name + "\" of " + name);
      return status;
    }
  }
  return RegStatus::Ok;
}

// Every hive other than CurrentUser counts as the machine store, so machine=false asks whether any
// key lies under CurrentUser.
bool UsesStore(const RegScript& script, bool machine) {
  for (const ScriptKey& key : script.keys) {
    if ((key.hive != Hive::CurrentUser) == machine) return true;
  }
  return false;
}

// The key's path with each name spelt as the store keeps it.
RegStatus StoredPath(Hive hive, std::string_view path, std::string* stored) {
  RegistryKey key;
  RegStatus status = RegistryKey::Open(hive, "", RegAccess::Read, &key);
  stored->clear();
  // Empty components, as from a doubled or trailing backslash, are skipped. A component that
  // matches no subkey ends the loop with NotFound, and stored then holds only the part found so
  // far.
  while (status == RegStatus::Ok && !path.empty()) {
    size_t end = path.find('\\');
    std::string_view wanted = path.substr(0, end);
    path = end == std::string_view::npos ? std::string_view() : path.substr(end + 1);
    if (wanted.empty()) continue;
    std::vector<std::string> names;
    status = key.EnumSubKeys(&names);
    if (status != RegStatus::Ok) break;
    status = RegStatus::NotFound;
    for (const std::string& name : names) {
      // Matching goes through SameRegistryName, so "software\orn" can find a key stored as
      // "SOFTWARE\ORN", and stored gets the stored spelling.
      if (!platform::SameRegistryName(name, wanted)) continue;
      *stored += (stored->empty() ? "" : "\\") + name;
      status = key.OpenSubKey(name, RegAccess::Read, &key);
      break;
    }
  }
  return status;
}

// Appends the key with all its values, then recurses into each subkey, so a parent always comes
// before its children. A failure reading any value drops this key's entry and ends the walk;
// entries added before it stay.
RegStatus ReadKey(Hive hive, const std::string& path, const RegistryKey& key, RegScript* script) {
  ScriptKey entry{hive, path, false, {}};
  std::vector<std::string> names;
  RegStatus status = key.EnumValues(&names);
  for (size_t i = 0; status == RegStatus::Ok && i < names.size(); ++i) {
    ScriptValue value{names[i], false, {}};
    status = key.GetValue(names[i], &value.value);
    entry.values.push_back(std::move(value));
  }
  if (status != RegStatus::Ok) return status;
  script->keys.push_back(std::move(entry));
  if ((status = key.EnumSubKeys(&names)) != RegStatus::Ok) return status;
  for (const std::string& name : names) {
    RegistryKey subkey;
    status = key.OpenSubKey(name, RegAccess::Read, &subkey);
    // Child paths are built from the stored names, with no leading backslash when this key is the
    // hive itself.
    if (status == RegStatus::Ok) status = ReadKey(hive, path.empty() ? name : path + "\\" + name, subkey, script);
    if (status != RegStatus::Ok) return status;
  }
  return RegStatus::Ok;
}

}  // namespace

std::string DescribeFailure(RegStatus status, const std::string& what) {
  std::string text = what + ": ";
  switch (status) {
    case RegStatus::NotFound: text += "not found"; break;
    case RegStatus::AccessDenied: text += "access denied"; break;
    case RegStatus::InvalidArgument: text += "not a valid key or value name"; break;
    default: text += platform::ToString(status); break;
  }
  // Only these two statuses carry the platform's last error text, in parentheses.
  if (status == RegStatus::AccessDenied || status == RegStatus::StoreError) {
    text += " (" + platform::LastRegistryError() + ")";
  }
  return text;
}

RegStatus ApplyRegScript(const RegScript& script, std::string* error) {
  std::function<RegStatus()> apply = [&] {
    for (const ScriptKey& key : script.keys) {
      RegStatus status = ApplyKey(key, error);
      if (status != RegStatus::Ok) return status;
    }
    return RegStatus::Ok;
  };
  // The machine store's transaction encloses the user store's, so that both
  // are undone when either fails.
  if (UsesStore(script, false)) {
    // Because it is wrapped first, the user store's transaction ends up innermost, inside the
    // machine store's.
    apply = [apply = std::move(apply)] { return platform::RunInTransaction(Hive::CurrentUser, apply); };
  }
  if (UsesStore(script, true)) {
    apply = [apply = std::move(apply)] { return platform::RunInTransaction(Hive::LocalMachine, apply); };
  }
  RegStatus status = apply();
  // A message already written by ApplyKey is kept; the generic one covers failures that leave
  // *error empty, such as those of the transactions themselves.
  if (status != RegStatus::Ok && error->empty()) *error = DescribeFailure(status, "cannot change the registry");
  return status;
}

// keys is cleared first, so a reused script gets only this tree; its paths are the stored
// spellings, not the requested ones.
RegStatus ReadKeyTree(Hive hive, std::string_view path, ScriptFormat format, RegScript* script) {
  script->format = format;
  script->keys.clear();
  std::string stored;
  RegStatus status = StoredPath(hive, path, &stored);
  RegistryKey key;
  if (status == RegStatus::Ok) status = RegistryKey::Open(hive, stored, RegAccess::Read, &key);
  return status == RegStatus::Ok ? ReadKey(hive, stored, key, script) : status;
}

}  // namespace orn::regscript
