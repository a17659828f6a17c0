// The common part of a component object serving one interface: reference
// counting, the module's count of live objects, and QueryInterface for
// the interface and IUnknown.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/component_server.h"

namespace orn::solution {

template <class Interface>
class ComponentObject : public Interface {
 public:
  ComponentObject(platform::ModuleObjectCount& objects, std::string_view iid) : objects_(objects), iid_(iid) {
    objects_.Increment();
  }
  void* QueryInterface(std::string_view iid) override {
    if (iid != platform::kIidUnknown && iid != iid_) return nullptr;
    this->AddRef();
    return static_cast<Interface*>(this);
  }
  uint32_t AddRef() override { return references_.Add(); }
  uint32_t Release() override {
    uint32_t left = references_.Release();
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~ComponentObject() { objects_.Decrement(); }

 private:
  platform::ModuleObjectCount& objects_;
  std::string_view iid_;
  platform::RefCount references_;
};

}  // namespace orn::solution
