// The first instance's run on the desktop: makes the application, the
// window and its tray, answers the requests of later starts and the
// system's request to end (the session ends) inside the event loop, and
// ends the window when the run ends. A lost display ends the process in the
// toolkit itself, which, like the end of the session, leaves the autostart
// entry in place.
#pragma once

#include <string>

#include "msgdesk/shell/message_center_app.h"

namespace orn::desktop {

class DesktopRunner final : public shell::MainWindowRunner {
 public:
  explicit DesktopRunner(std::string program_path) : program_path_(std::move(program_path)) {}
  int Run(bool open_viewer, platform::InstanceListener& requests) override;

 private:
  std::string program_path_;
};

}  // namespace orn::desktop
