// msgdesk: the Message Center program.
#include <iostream>
#include <string_view>
#include <vector>

#include "msgdesk/shell/message_center_app.h"
#include "msgdesk/shell/stand_in_window.h"
#include "platform/folders.h"

int main(int argc, char** argv) {
  // argv[0] is dropped; the rest are joined into one command line.
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const std::string program_path = orn::platform::ExecutablePath();
  // StandInWindow writes to standard output, and RunMessageCenter gets standard error; its result
  // is the exit status.
  orn::shell::StandInWindow window(program_path, std::cout);
  return orn::shell::RunMessageCenter(orn::shell::JoinArguments(arguments), program_path, window,
                                      std::cerr);
}
