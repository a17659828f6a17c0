// Where a person can free space on a full drive: the folder that takes the
// most of it among those the person keeps, for the file manager to show.
#pragma once

#include <cstdint>
#include <string>

namespace orn::solution {

// The most entries counted over all folders: enough for a home folder of
// usual size, and a bounded wait for a very large one (whose folders are
// then compared by what was counted of each).
inline constexpr uint64_t kFolderCountBudget = 2000000;

// The folder directly in the person's home folder that takes the most of
// the drive, when the home folder lies on the drive's file system; else the
// one directly in the drive's folder. The folder searched itself when it
// has no folders (or none takes any space).
std::string FolderToFree(const std::string& drive_folder, const std::string& home_folder,
                         uint64_t budget = kFolderCountBudget);

}  // namespace orn::solution
