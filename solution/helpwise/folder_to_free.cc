#include "solution/helpwise/folder_to_free.h"

#include <algorithm>
#include <vector>

#include "platform/disk_space.h"

namespace orn::solution {

std::string FolderToFree(const std::string& drive_folder, const std::string& home_folder, uint64_t budget) {
  const std::string& searched = platform::OnSameFileSystem(home_folder, drive_folder) ? home_folder : drive_folder;
  const std::vector<std::string> folders = platform::FoldersOnSameFileSystem(searched);
  // Each folder gets its share of the budget, so one huge folder cannot
  // leave the others uncounted.
  const uint64_t share = std::max<uint64_t>(budget / std::max<size_t>(folders.size(), 1), 1);
  std::string fullest = searched;
  uint64_t most = 0;
  for (const std::string& folder : folders) {
    const uint64_t bytes = platform::MeasureFolderUsage(folder, share).bytes;
    if (bytes > most) {
      most = bytes;
      fullest = folder;
    }
  }
  return fullest;
}

}  // namespace orn::solution
