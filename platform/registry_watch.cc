/*
 * Watches the folder containing the machine store's file.
 */
#include "platform/registry_watch.h"

#include <filesystem>

#include "platform/folders.h"

namespace orn::platform {

MachineRegistryWatch::MachineRegistryWatch()
    : FolderWatch(std::filesystem::path(MachineRegistryStorePath()).parent_path().string()) {}

}  // namespace orn::platform
