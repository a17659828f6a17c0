// msgdesk: the Message Center program.
#include <iostream>
#include <string_view>
#include <vector>

#include "msgdesk/desktop/desktop_runner.h"
#include "msgdesk/shell/message_center_app.h"
#include "platform/folders.h"

// Joins the arguments into one command line. An information request prints its text and exits with
// 0; otherwise the Message Center runs with the desktop runner, reporting to standard error, and
// its result becomes the exit status.
int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const std::string command_line = orn::shell::JoinArguments(arguments);
  if (std::optional<std::string> text = orn::shell::InformationText(command_line, ORN_VERSION)) {
    std::cout << *text;
    return 0;
  }
  const std::string program_path = orn::platform::ExecutablePath();
  orn::desktop::DesktopRunner window(program_path);
  return orn::shell::RunMessageCenter(command_line, program_path, window, std::cerr);
}
