// Waking when the machine hive changes, as a service that waits for its keys
// to change does. Any write to the machine store by any process wakes the
// watch; the watcher then reads again what it cares about.
#pragma once

#include "platform/folder_watch.h"

namespace orn::platform {

// A watch of the folder where the machine store writes its database and
// journal files: every committed change touches one of them. When the folder
// does not exist yet, or the system offers no watch, watching() is false:
// Retry later, or read again on a timer.
class MachineRegistryWatch : public FolderWatch {
 public:
  MachineRegistryWatch();
};

}  // namespace orn::platform
