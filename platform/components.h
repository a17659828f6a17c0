// Components in place of the system's object model: classes registered under
// HKEY_CLASSES_ROOT (ProgID with CLSID and CurVer; CLSID\{...}\InprocServer32
// naming a shared library) and created through the library's exported
// factory. Interfaces are C++ classes derived from Unknown, named by an
// interface id text.
//
// A component library exports, with C linkage:
//   int32_t DllGetClassObject(const char* clsid, const char* iid, void** object);
//   int32_t DllRegisterServer();     // writes its keys under HKEY_CLASSES_ROOT
//   int32_t DllUnregisterServer();   // removes them
//   int32_t DllCanUnloadNow();       // kOk when no object is alive, else kFalse
// DllGetClassObject with iid kIidClassFactory answers a ClassFactory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace orn::platform {

using ComResult = int32_t;
inline constexpr ComResult kOk = 0;
inline constexpr ComResult kFalse = 1;
inline constexpr ComResult kFail = static_cast<ComResult>(0x80004005);
inline constexpr ComResult kNoInterface = static_cast<ComResult>(0x80004002);
inline constexpr ComResult kNoAggregation = static_cast<ComResult>(0x80040110);
inline constexpr ComResult kClassNotAvailable = static_cast<ComResult>(0x80040111);
inline constexpr ComResult kAccessDenied = static_cast<ComResult>(0x80070005);
inline constexpr ComResult kRegistrationFailed = static_cast<ComResult>(0x80040201);

inline constexpr const char* kIidUnknown = "{00000000-0000-0000-C000-000000000046}";
inline constexpr const char* kIidClassFactory = "{00000001-0000-0000-C000-000000000046}";

class Unknown {
 public:
  // Answers the interface with a reference taken, or nullptr.
  virtual void* QueryInterface(std::string_view iid) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  virtual ~Unknown() = default;
};

class ClassFactory : public Unknown {
 public:
  // outer: the aggregating object, or nullptr.
  virtual ComResult CreateInstance(Unknown* outer, std::string_view iid, void** object) = 0;
};

// Holds one reference to an interface and releases it.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  // Takes over a reference the caller already holds.
  explicit ComPtr(T* adopted) : p_(adopted) {}
  ComPtr(const ComPtr& other) : p_(other.p_) { if (p_) p_->AddRef(); }
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept { std::swap(p_, other.p_); return *this; }
  ~ComPtr() { if (p_) p_->Release(); }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For out-parameters: releases the current reference first.
  void** put() { reset(); return reinterpret_cast<void**>(&p_); }
  void reset() { if (p_) std::exchange(p_, nullptr)->Release(); }

 private:
  T* p_ = nullptr;
};

enum class [[nodiscard]] ComponentStatus {
  Ok,
  NotRegistered,      // no such ProgID, or no class key for the CLSID
  LibraryMissing,     // InprocServer32 names nothing, or no such file
  LoadFailed,         // the file is not a loadable library
  EntryMissing,       // the library lacks the exported entry
  ClassNotAvailable,  // the library does not serve that class
  NoInterface,        // the object lacks the interface asked for
  Failed,             // the factory or entry reported another failure
};
const char* ToString(ComponentStatus status);

// The CLSID of a ProgID, following CurVer to the current version.
ComponentStatus ClsidFromProgId(std::string_view progid, std::string* clsid);

// The library registered as the in-process server of the ProgID's class.
ComponentStatus ServerLibraryOfProgId(std::string_view progid, std::string* path);

// Creates an object of a registered class and asks it for iid.
ComponentStatus CreateInstance(std::string_view clsid, std::string_view iid, void** object);
ComponentStatus CreateInstanceByProgId(std::string_view progid, std::string_view iid, void** object);

// Loads the library at path and calls its exported entry taking no arguments
// and answering a ComResult (DllRegisterServer, DllUnregisterServer).
ComponentStatus CallLibraryEntry(const std::string& path, const char* entry, ComResult* result);

// The full path of the shared library or program that holds the address.
std::string ModulePathOf(const void* address);

}  // namespace orn::platform
