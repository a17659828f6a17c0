/*
 * Resolves registered classes in HKEY_CLASSES_ROOT to a loaded library and an object.
 * ResolveProgId turns a ProgID into a CLSID by following CurVer links. The CLSID's InprocServer32
 * key names the library. ClassFactoryOf loads that library, finds DllGetClassObject and asks it
 * for a ClassFactory, which CreateInstance then asks for the object. The first status other than
 * Ok ends the chain and is returned as it stands. CallLibraryEntry uses the same library loading
 * for entries that take no arguments, such as registration.
 */
#include "platform/components.h"

#include <filesystem>

#include "platform/component_library.h"
#include "platform/folders.h"
#include "platform/setting_reads.h"
#include "platform/text.h"

namespace orn::platform {
namespace {

using GetClassObjectEntry = ComResult (*)(const char* clsid, const char* iid, void** object);
using PlainEntry = ComResult (*)();

// Long enough for any library path.
constexpr size_t kRegistryTextLimit = 32768;
// CurVer chains longer than this are taken to be a loop.
constexpr int kMaxCurVerDepth = 8;

// Failure codes have the top bit set, so they are negative as signed 32-bit values; kOk and kFalse
// (0 and 1) both count as success.
bool IsFailure(ComResult result) { return result < 0; }

// A name that stands for exactly one key (no path separators).
bool IsKeyName(std::string_view name) {
  // Registry paths are joined with backslashes, so a name containing one could reach a subkey or
  // another branch instead of a single key.
  return !name.empty() && name.find('\\') == std::string_view::npos;
}

// The default text of a key under HKEY_CLASSES_ROOT; empty when missing.
std::string DefaultText(const std::string& path) {
  return StringSetting(Hive::ClassesRoot, path, "", kRegistryTextLimit);
}

bool KeyExists(const std::string& path) {
  return OpenSettingsKey(Hive::ClassesRoot, path).IsOpen();
}

// A non-empty CurVer is followed first, provided it differs from the ProgID itself (compared
// without case) and depth is under kMaxCurVerDepth. When that newer ProgID resolves, its CLSID
// wins; otherwise the ProgID's own CLSID key is used. On failure *clsid is left untouched.
ComponentStatus ResolveProgId(std::string_view progid, int depth, std::string* clsid) {
  if (!IsKeyName(progid) || !KeyExists(std::string(progid))) return ComponentStatus::NotRegistered;
  std::string current = DefaultText(std::string(progid) + "\\CurVer");
  // Example: A\CurVer = A.2 and A.2\CLSID = {X} give {X}, even when A\CLSID names another class.
  // If A.2 is not registered, A\CLSID is used instead. A longer loop such as A to B to A stops at
  // depth 8 and falls back to the CLSID of that level.
  if (!current.empty() && !EqualsIgnoringCase(current, progid) && depth < kMaxCurVerDepth &&
      ResolveProgId(current, depth + 1, clsid) == ComponentStatus::Ok) {
    return ComponentStatus::Ok;
  }
  std::string found = DefaultText(std::string(progid) + "\\CLSID");
  if (found.empty()) return ComponentStatus::NotRegistered;
  *clsid = found;
  return ComponentStatus::Ok;
}

// The library registered as the class's in-process server. A relative name
// is taken from the folder of the running program, where components are
// installed.
ComponentStatus ServerLibraryOf(std::string_view clsid, std::string* path) {
  std::string class_key = "CLSID\\" + std::string(clsid);
  if (!IsKeyName(clsid) || !KeyExists(class_key)) return ComponentStatus::NotRegistered;
  std::string library = DefaultText(class_key + "\\InprocServer32");
  // A class key that exists but has no InprocServer32 text gives LibraryMissing rather than
  // NotRegistered, so a caller can tell a registered class that has no server.
  if (library.empty()) return ComponentStatus::LibraryMissing;
  if (std::filesystem::path(library).is_relative()) {
    library = JoinPath(GetFolder(Folder::Executable), library);
  }
  *path = library;
  return ComponentStatus::Ok;
}

// The two codes with their own status are checked before the sign test. Every other negative code
// becomes Failed, and any non-negative code, kFalse included, becomes Ok.
ComponentStatus StatusOfResult(ComResult result) {
  if (result == kNoInterface) return ComponentStatus::NoInterface;
  if (result == kClassNotAvailable) return ComponentStatus::ClassNotAvailable;
  return IsFailure(result) ? ComponentStatus::Failed : ComponentStatus::Ok;
}

ComponentStatus ClassFactoryOf(std::string_view clsid, ClassFactory** factory) {
  std::string path;
  ComponentStatus status = ServerLibraryOf(clsid, &path);
  if (status != ComponentStatus::Ok) return status;
  void* library = nullptr;
  status = LoadComponentLibrary(path, &library);
  if (status != ComponentStatus::Ok) return status;
  auto get_class_object =
      reinterpret_cast<GetClassObjectEntry>(FindLibraryEntry(library, "DllGetClassObject"));
  if (!get_class_object) return ComponentStatus::EntryMissing;
  void* object = nullptr;
  // kIidClassFactory is asked for, so the object answered is treated as a ClassFactory. A success
  // with a null object is turned into Failed, so callers can rely on a non-null factory whenever
  // Ok is returned.
  status = StatusOfResult(get_class_object(std::string(clsid).c_str(), kIidClassFactory, &object));
  if (status == ComponentStatus::Ok && !object) status = ComponentStatus::Failed;
  if (status != ComponentStatus::Ok) return status;
  *factory = static_cast<ClassFactory*>(object);
  return ComponentStatus::Ok;
}

}  // namespace

const char* ToString(ComponentStatus status) {
  switch (status) {
    case ComponentStatus::Ok: return "Ok";
    case ComponentStatus::NotRegistered: return "NotRegistered";
    case ComponentStatus::LibraryMissing: return "LibraryMissing";
    case ComponentStatus::LoadFailed: return "LoadFailed";
    case ComponentStatus::EntryMissing: return "EntryMissing";
    case ComponentStatus::ClassNotAvailable: return "ClassNotAvailable";
    case ComponentStatus::NoInterface: return "NoInterface";
    case ComponentStatus::Failed: return "Failed";
  }
  // Reached only for a value outside the listed enumerators, for example one cast from an integer.
  return "Unknown";
}

ComponentStatus ClsidFromProgId(std::string_view progid, std::string* clsid) {
  return ResolveProgId(progid, 0, clsid);
}

ComponentStatus ServerLibraryOfProgId(std::string_view progid, std::string* path) {
  std::string clsid;
  ComponentStatus status = ClsidFromProgId(progid, &clsid);
  return status == ComponentStatus::Ok ? ServerLibraryOf(clsid, path) : status;
}

ComponentStatus CreateInstance(std::string_view clsid, std::string_view iid, void** object) {
  *object = nullptr;
  ClassFactory* raw_factory = nullptr;
  ComponentStatus status = ClassFactoryOf(clsid, &raw_factory);
  if (status != ComponentStatus::Ok) return status;
  // The adopted factory reference is released when factory leaves scope, on every return path
  // below.
  ComPtr<ClassFactory> factory(raw_factory);
  status = StatusOfResult(factory->CreateInstance(nullptr, iid, object));
  if (status == ComponentStatus::Ok && !*object) status = ComponentStatus::Failed;
  // A factory may report failure yet still write a pointer. The pointer is cleared, so callers see
  // null with any status but Ok.
  if (status != ComponentStatus::Ok) *object = nullptr;
  return status;
}

ComponentStatus CreateInstanceByProgId(std::string_view progid, std::string_view iid, void** object) {
  *object = nullptr;
  std::string clsid;
  ComponentStatus status = ClsidFromProgId(progid, &clsid);
  if (status != ComponentStatus::Ok) return status;
  return CreateInstance(clsid, iid, object);
}

ComponentStatus CallLibraryEntry(const std::string& path, const char* entry, ComResult* result) {
  *result = kFail;
  void* library = nullptr;
  ComponentStatus status = LoadComponentLibrary(path, &library);
  if (status != ComponentStatus::Ok) return status;
  auto function = reinterpret_cast<PlainEntry>(FindLibraryEntry(library, entry));
  if (!function) return ComponentStatus::EntryMissing;
  *result = function();
  return IsFailure(*result) ? ComponentStatus::Failed : ComponentStatus::Ok;
}

}  // namespace orn::platform
