/*
 * Decides the right to change machine settings only by whether the machine registry store may be
 * written.
 */
#include "platform/user_rights.h"

#include "platform/folders.h"
#include "platform/registry_store.h"

namespace orn::platform {

bool MayWriteMachineSettings() {
  return registry_internal::MayWriteStore(MachineRegistryStorePath());
}

}  // namespace orn::platform
