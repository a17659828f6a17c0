// Helpers for component libraries (the serving side of components.h): the
// library's count of live objects for DllCanUnloadNow, a reference count, and
// a class factory for a class with a default constructor.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "platform/components.h"
#include "platform/text.h"

namespace orn::platform {

// One per component library.
class ModuleObjectCount {
 public:
  void Increment() { count_.fetch_add(1); }
  void Decrement() { count_.fetch_sub(1); }
  // DllCanUnloadNow's answer.
  ComResult CanUnloadNow() const { return count_.load() == 0 ? kOk : kFalse; }

 private:
  std::atomic<int> count_{0};
};

// A reference count starting at one (the creator's reference).
class RefCount {
 public:
  uint32_t Add() { return count_.fetch_add(1) + 1; }
  uint32_t Release() { return count_.fetch_sub(1) - 1; }

 private:
  std::atomic<uint32_t> count_{1};
};

// Creates Object (constructed with the module's count, holding one reference)
// and answers the interface asked for. Aggregation is not offered. The
// factory itself is a static object of the library.
template <class Object>
class SimpleClassFactory final : public ClassFactory {
 public:
  explicit SimpleClassFactory(ModuleObjectCount& objects) : objects_(objects) {}

  void* QueryInterface(std::string_view iid) override {
    if (iid != kIidUnknown && iid != kIidClassFactory) return nullptr;
    AddRef();
    return static_cast<ClassFactory*>(this);
  }
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }

  ComResult CreateInstance(Unknown* outer, std::string_view iid, void** object) override {
    *object = nullptr;
    if (outer) return kNoAggregation;
    Object* created = new Object(objects_);
    *object = created->QueryInterface(iid);
    created->Release();
    return *object ? kOk : kNoInterface;
  }

 private:
  ModuleObjectCount& objects_;
};

// DllGetClassObject for a library that serves one class.
template <class Object>
ComResult GetSingleClassObject(std::string_view requested_clsid, std::string_view served_clsid,
                               std::string_view iid, void** object,
                               SimpleClassFactory<Object>& factory) {
  *object = nullptr;
  if (!EqualsIgnoringCase(requested_clsid, served_clsid)) return kClassNotAvailable;
  *object = factory.QueryInterface(iid);
  return *object ? kOk : kNoInterface;
}

}  // namespace orn::platform
