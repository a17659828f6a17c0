/*
 * Writes and removes a component class's keys under the classes root, from one ClassRegistration.
 * Registering checks the registration, resolves the library's path from module_address, then in
 * one RunInTransaction writes the ProgID, the version-independent ProgID and, last, the class key.
 * Each write runs only while the status is still Ok, so the first failure skips the rest, and its
 * status, mapped by ResultOf, is the answer. Unregistering removes the same three keys, and a
 * missing key counts as Ok.
 */
#include "platform/component_registration.h"

#include "platform/registry.h"

namespace orn::platform {
namespace {

std::string ClassKeyPath(const ClassRegistration& registration) {
  return "CLSID\\" + registration.clsid;
}

std::string WithModulePath(std::string text, const std::string& module_path) {
  std::string placeholder = kModulePlaceholder;
  for (size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + module_path.size())) {
    text.replace(at, placeholder.size(), module_path);
  }
  return text;
}

// Creates the key below root (or opens it) and sets its default text when
// the text is not empty.
RegStatus WriteKey(const std::string& path, const std::string& text, RegistryKey* key = nullptr) {
  RegistryKey created;
  RegStatus status = RegistryKey::Create(Hive::ClassesRoot, path, &created);
  // An empty text still creates the key but leaves its default value unset.
  if (status == RegStatus::Ok && !text.empty()) status = created.SetString("", text);
  // The key is handed out only when asked for, so that ThreadingModel can be set on
  // InprocServer32.
  if (key) *key = std::move(created);
  return status;
}

RegStatus WriteProgId(const std::string& progid, const ClassRegistration& registration,
                      const std::string& current_version,
                      const std::vector<std::string>& empty_subkeys) {
  RegStatus status = WriteKey(progid, registration.description);
  if (status == RegStatus::Ok) status = WriteKey(progid + "\\CLSID", registration.clsid);
  if (status == RegStatus::Ok && !current_version.empty()) {
    status = WriteKey(progid + "\\CurVer", current_version);
  }
  for (const std::string& subkey : empty_subkeys) {
    if (status == RegStatus::Ok) status = WriteKey(progid + "\\" + subkey, "");
  }
  return status;
}

RegStatus WriteClassKey(const ClassRegistration& registration, const std::string& module_path) {
  std::string class_key = ClassKeyPath(registration);
  // Deleting the whole class key first drops subkeys left by an earlier registration; NotFound on
  // a first registration counts as Ok.
  RegStatus status = RegistryKey::DeleteTree(Hive::ClassesRoot, class_key);
  if (status == RegStatus::NotFound) status = RegStatus::Ok;
  if (status == RegStatus::Ok) status = WriteKey(class_key, registration.description);
  if (status == RegStatus::Ok && !registration.progid.empty()) {
    status = WriteKey(class_key + "\\ProgID", registration.progid);
  }
  if (status == RegStatus::Ok && !registration.version_independent_progid.empty()) {
    status = WriteKey(class_key + "\\VersionIndependentProgID",
                      registration.version_independent_progid);
  }
  RegistryKey server;
  if (status == RegStatus::Ok) status = WriteKey(class_key + "\\InprocServer32", module_path, &server);
  if (status == RegStatus::Ok && !registration.threading_model.empty()) {
    status = server.SetString("ThreadingModel", registration.threading_model);
  }
  for (const auto& [subkey, text] : registration.class_subkeys) {
    if (status == RegStatus::Ok) {
      // Each extra subkey's text has the placeholder replaced by the library's path.
      status = WriteKey(class_key + "\\" + subkey, WithModulePath(text, module_path));
    }
  }
  return status;
}

RegStatus RemoveKey(const std::string& path) {
  RegStatus status = RegistryKey::DeleteTree(Hive::ClassesRoot, path);
  return status == RegStatus::NotFound ? RegStatus::Ok : status;
}

ComResult ResultOf(RegStatus status) {
  if (status == RegStatus::Ok) return kOk;
  // Only AccessDenied keeps its own meaning; every other failing status becomes
  // kRegistrationFailed.
  return status == RegStatus::AccessDenied ? kAccessDenied : kRegistrationFailed;
}

bool IsValid(const ClassRegistration& registration) {
  // A backslash would turn a name into a path reaching other keys; module_address is needed to
  // find the library's path.
  return !registration.clsid.empty() && registration.module_address &&
         registration.clsid.find('\\') == std::string::npos &&
         registration.progid.find('\\') == std::string::npos &&
         registration.version_independent_progid.find('\\') == std::string::npos;
}

}  // namespace

ComResult RegisterComponentClass(const ClassRegistration& registration) {
  if (!IsValid(registration)) return kRegistrationFailed;
  std::string module_path = ModulePathOf(registration.module_address);
  if (module_path.empty()) return kRegistrationFailed;
  return ResultOf(RunInTransaction(Hive::ClassesRoot, [&] {
    RegStatus status = RegStatus::Ok;
    if (!registration.progid.empty()) {
      // No CurVer is written here, and progid_subkeys go only under this key.
      status = WriteProgId(registration.progid, registration, "", registration.progid_subkeys);
    }
    if (status == RegStatus::Ok && !registration.version_independent_progid.empty()) {
      // The version-independent key names the ProgID as its CurVer and gets no extra subkeys.
      status = WriteProgId(registration.version_independent_progid, registration,
                           registration.progid, {});
    }
    if (status == RegStatus::Ok) status = WriteClassKey(registration, module_path);
    return status;
  }));
}

ComResult UnregisterComponentClass(const ClassRegistration& registration) {
  if (!IsValid(registration)) return kRegistrationFailed;
  return ResultOf(RunInTransaction(Hive::ClassesRoot, [&] {
    RegStatus status = RegStatus::Ok;
    if (!registration.progid.empty()) status = RemoveKey(registration.progid);
    if (status == RegStatus::Ok && !registration.version_independent_progid.empty()) {
      status = RemoveKey(registration.version_independent_progid);
    }
    if (status == RegStatus::Ok) status = RemoveKey(ClassKeyPath(registration));
    return status;
  }));
}

}  // namespace orn::platform
