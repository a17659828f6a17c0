// ComponentHolder: the velCommon components of one run, each created at most
// once by ProgID and released with the holder.
#pragma once

#include <string_view>

#include "platform/components.h"
#include "contracts/velcommon_interfaces.h"

namespace orn::solution {

enum CreateOutcome : int {
  kComponentCreated = 0,
  kComponentAlreadyCreated = 1,
  kComponentCreateFailed = 2,   // creating the object or asking for its interface failed
  kComponentNotRegistered = 3,  // no class for the ProgID
  kComponentUnknown = 4,        // none of the three known ProgIDs
};

class ComponentHolder {
 public:
  // Recognises the ProgID by comparing, without regard to case, the length
  // of each known ProgID in turn; answers a CreateOutcome.
  int Create(std::string_view progid);

  IVelMsgBox* msg_box() const { return msg_box_.get(); }
  platform::Unknown* interrogate() const { return interrogate_.get(); }
  IVelRemoteInterrogate* remote_interrogate() const { return remote_interrogate_.get(); }

  void ReleaseAll();

 private:
  platform::ComPtr<IVelMsgBox> msg_box_;
  platform::ComPtr<platform::Unknown> interrogate_;
  platform::ComPtr<IVelRemoteInterrogate> remote_interrogate_;
};

}  // namespace orn::solution
