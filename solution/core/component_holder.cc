/*
 * Creates the run's components on request. Create matches the start of the asked ProgID against
 * each known ProgID. CreateInto then resolves it to a class id, creates the object and asks it for
 * the slot's interface. Each slot is filled at most once until ReleaseAll empties all three.
 */
#include "solution/core/component_holder.h"

#include <cstring>
#include <string>

#include "platform/text.h"

namespace orn::solution {
namespace {

bool StartsWithIgnoringCase(std::string_view text, std::string_view known) {
  return text.size() >= known.size() && platform::EqualsIgnoringCase(text.substr(0, known.size()), known);
}

// Fills the slot with a new object of the ProgID's class asked for the
// slot's interface.
template <class Interface>
int CreateInto(std::string_view progid, const char* iid, platform::ComPtr<Interface>* slot) {
  // A filled slot is kept as it is, so a second request for the same ProgID reuses the first
  // object.
  if (*slot) return kComponentAlreadyCreated;
  std::string clsid;
  if (platform::ClsidFromProgId(progid, &clsid) != platform::ComponentStatus::Ok) return kComponentNotRegistered;
  slot->reset();
  platform::ComPtr<platform::Unknown> object;
  if (platform::CreateInstance(clsid, platform::kIidUnknown, object.put()) != platform::ComponentStatus::Ok ||
      !object) {
    return kComponentCreateFailed;
  }
  // The object is first created for the base interface. If its class lacks the slot's interface,
  // the slot stays empty.
  void* wanted = object->QueryInterface(iid);
  if (!wanted) return kComponentCreateFailed;
  *slot = platform::ComPtr<Interface>(static_cast<Interface*>(wanted));
  return kComponentCreated;
}

}  // namespace

int ComponentHolder::Create(std::string_view progid) {
  if (StartsWithIgnoringCase(progid, kMsgBoxProgId)) return CreateInto(progid, kIidVelMsgBox, &msg_box_);
  if (StartsWithIgnoringCase(progid, kInterrogateProgId)) {
    return CreateInto(progid, kIidVelInterrogate, &interrogate_);
  }
  if (StartsWithIgnoringCase(progid, kRemoteInterrogateProgId)) {
    return CreateInto(progid, kIidVelRemoteInterrogate, &remote_interrogate_);
  }
  return kComponentUnknown;
}

void ComponentHolder::ReleaseAll() {
  msg_box_.reset();
  interrogate_.reset();
  remote_interrogate_.reset();
}

}  // namespace orn::solution
