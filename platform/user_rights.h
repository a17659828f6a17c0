// What the running user may change on this machine.
#pragma once

namespace orn::platform {

// True when the user may write the machine-wide registry store (the
// machine's settings), which is what an administrator of the Message Center
// is allowed to change.
bool MayWriteMachineSettings();

}  // namespace orn::platform
