// upgrade: the helper that the disk-space message's launch link starts
// ("%programfiles%\ORN\Helpwise\upgrade.exe" with "upgrade.txt"). It opens
// the desktop's disk-usage tool on the full drive, or, where none is
// installed, the file manager at the folder that takes the most of the
// drive among those the person keeps.
//   upgrade [LINK_FILE]    the solution's link file; nothing in it is needed
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/disk_space.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "solution/helpwise/folder_to_free.h"

namespace {

// The desktop's disk-usage analyser, recommended by the package.
constexpr const char* kDiskUsageTool = "baobab";
// The drive the disk-space alert watches.
constexpr const char* kWatchedDrive = "C:";

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))) {
    std::fputs("Usage: upgrade [LINK_FILE]\n"
               "Opens the disk-usage tool on the drive that the disk-space alert watches, or\n"
               "the file manager at the folder that takes the most of it.\n",
               argc == 2 ? stdout : stderr);
    return argc == 2 ? 0 : 2;
  }
  const std::string drive = orn::platform::DriveRootFolder(kWatchedDrive);
  orn::platform::LaunchOptions visible;
  visible.hidden = false;
  if (const std::string tool = orn::platform::FindProgram(kDiskUsageTool); !tool.empty()) {
    if (orn::platform::StartProgram(tool, {drive}, visible).ok()) return 0;
  }
  const std::string folder = orn::solution::FolderToFree(drive, orn::platform::UserHomeFolder());
  if (orn::platform::ShellOpen(folder)) return 0;
  std::fprintf(stderr, "upgrade: neither %s nor the file manager could be started\n", kDiskUsageTool);
  return 1;
}
