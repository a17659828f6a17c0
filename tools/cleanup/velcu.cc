// velcu: the cleanup program the polling engine starts when a control goes
// away. It removes the engine's known temporary files from the working
// directory and the temporary folder, honouring the engine's keep settings,
// and touches nothing else.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/files.h"
#include "pollingengine/core/engine_settings.h"
#include "pollingengine/core/soap_envelope.h"

namespace {

using orn::engine::EngineSettings;

constexpr const char* kUsage =
    "Usage: velcu [--verbose]\n"
    "\n"
    "Removes the polling engine's leftover temporary files: velresponse.xml and\n"
    "velsoapresponse.xml in its working directory and velresponse.xml in the\n"
    "temporary folder (unless KeepResponse is \"1\"), and velrequest.xml in the\n"
    "working directory (unless KeepGathered is \"1\"). Settings are read from\n"
    "HKEY_LOCAL_MACHINE SOFTWARE\\ORN\\Messaging. Files that are missing are\n"
    "fine; folders and other files are never touched.\n"
    "\n"
    "  --verbose   print each file removed\n"
    "  --help      show this text\n"
    "\n"
    "Exit status: 0 when every file present was removed, 1 otherwise, 2 for a\n"
    "wrong argument.\n";

// Builds the candidate paths by plain concatenation, adding no separator: with neither keep
// setting the list has four files, and with keep_response alone it has only the request copy.
std::vector<std::string> LeftoverFiles(const EngineSettings& settings) {
  using namespace orn::engine;
  std::vector<std::string> files;
  if (!settings.keep_response) {
    files.push_back(settings.working_directory + kResponseFileName);
    files.push_back(settings.working_directory + kSoapResponseFileName);
    files.push_back(TempFolderWithSeparator() + kResponseFileName);
  }
  if (!settings.keep_gathered) files.push_back(settings.working_directory + kRequestCopyFileName);
  return files;
}

// Removes the file when it is one (a link is removed, never followed).
bool RemoveLeftover(const std::string& path, bool verbose) {
  std::error_code error;
  // symlink_status does not follow links, so a link is judged and removed as itself.
  std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
  // A path that cannot be examined, such as a missing one, or that is a directory or another
  // special file, counts as done.
  if (error || !(std::filesystem::is_regular_file(status) || std::filesystem::is_symlink(status))) {
    return true;
  }
  // A failure is reported on standard error with the platform's message and makes the exit status
  // 1.
  orn::platform::FileStatus removed = orn::platform::DeleteFileAt(path);
  if (!removed.ok()) {
    std::fprintf(stderr, "velcu: cannot remove %s: %s\n", path.c_str(), removed.message.c_str());
    return false;
  }
  if (verbose) std::printf("removed %s\n", path.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool verbose = false;
  // Arguments are checked before anything is removed; --help returns at once even after --verbose,
  // and any other argument exits with 2.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--verbose") == 0) {
      verbose = true;
      continue;
    }
    std::fprintf(stderr, "velcu: unknown argument '%s'\n\n%s", argv[i], kUsage);
    return 2;
  }
  bool all_removed = true;
  for (const std::string& file : LeftoverFiles(orn::engine::ReadEngineSettings())) {
    // RemoveLeftover runs first so that every file is still tried after an earlier failure; with
    // the operands swapped, && would skip the call.
    all_removed = RemoveLeftover(file, verbose) && all_removed;
  }
  return all_removed ? 0 : 1;
}
