/*
 * Spawns the helper from the executable's folder with its standard output redirected to a file in
 * the temporary folder, waits for it to exit, and splits that file into lines. posix_spawn passes
 * on every descriptor not marked close-on-exec, so the helper sees everything this process holds
 * open without that flag.
 */
#include "platform/testing/inherited_descriptors.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <sstream>

#include "platform/files.h"
#include "platform/folders.h"

extern char** environ;

namespace orn::testing {

std::vector<std::string> DescriptorsAStartedProgramInherits() {
  const std::string helper = platform::JoinPath(platform::GetFolder(platform::Folder::Executable), "open_descriptors");
  const std::string output = platform::JoinPath(platform::GetFolder(platform::Folder::Temp), "open_descriptors.out");
  platform::CreateFolders(platform::GetFolder(platform::Folder::Temp));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child the file becomes descriptor 1, truncated and readable only by this account.
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  char* argv[] = {const_cast<char*>(helper.c_str()), nullptr};
  pid_t child = -1;
  const int started = posix_spawn(&child, helper.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  // A helper that did not start, could not be waited for, or exited with any status other than 0
  // yields one explanatory line instead of its output.
  if (started != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return {"the helper " + helper + " did not run"};
  }
  std::string text;
  platform::ReadWholeFile(output, &text);
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

}  // namespace orn::testing
