// Registration of a component class under HKEY_CLASSES_ROOT, for the
// DllRegisterServer and DllUnregisterServer of component libraries:
//
//   <ProgID>                       default = description; CLSID = clsid;
//                                  subkeys of progid_subkeys (empty)
//   <VersionIndependentProgID>     default = description; CLSID = clsid;
//                                  CurVer = <ProgID>
//   CLSID\<clsid>                  default = description; ProgID;
//                                  VersionIndependentProgID;
//     InprocServer32               default = the library's path;
//                                  ThreadingModel
//     extra class subkeys          each with its default text
//
// The class key is removed whole before it is written again and on removal;
// the "CLSID" key above it never is. A text may name the library's path as
// "%MODULE%".
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/components.h"

namespace orn::platform {

inline constexpr const char* kModulePlaceholder = "%MODULE%";

struct ClassRegistration {
  std::string clsid;                       // "{...}"
  std::string description;                 // default text of the ProgID and class keys
  std::string progid;                      // "Maker.Class.1"; empty: none
  std::string version_independent_progid;  // "Maker.Class"; empty: none
  std::string threading_model = "Apartment";
  const void* module_address = nullptr;    // any address inside the library
  // Empty subkeys of the ProgID key (e.g. "Insertable").
  std::vector<std::string> progid_subkeys;
  // Further subkeys of the class key with their default texts; an empty text
  // makes an empty key. Paths below the class key, e.g. "MiscStatus\1".
  std::vector<std::pair<std::string, std::string>> class_subkeys;
};

// Writes every key in one transaction. kOk, kAccessDenied when this user may
// not change the machine's classes, else kRegistrationFailed.
ComResult RegisterComponentClass(const ClassRegistration& registration);

// Removes the ProgID keys and the class key; keys already missing are fine.
ComResult UnregisterComponentClass(const ClassRegistration& registration);

}  // namespace orn::platform
