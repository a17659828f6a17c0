// The dialog commands of the main window on the desktop: preferences, help
// and the privacy text, opened over DialogParent().
#pragma once

#include "msgdesk/shell/main_window_hooks.h"

namespace orn::desktop {

class DesktopCommands final : public shell::WindowCommands {
 public:
  // Until the preferences dialog exists: the "Admin" text for a user who is
  // not an administrator (false), else a box saying the preferences are not
  // available yet (true: the dialog did not end with OK).
  bool RunPreferences(shell::MainWindowServices& window) override;
  void OpenHelp(const std::string& help_file) override;
  void ShowPrivacyText(shell::MainWindowServices& window) override;
};

// Caption of the program's own message boxes: the application name.
inline constexpr const char* kApplicationName = "msgdesk";

}  // namespace orn::desktop
