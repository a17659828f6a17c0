// The dialog commands of the main window on the desktop: preferences, help
// and the privacy text, opened over DialogParent().
#pragma once

#include <functional>

#include "msgdesk/shell/main_window_hooks.h"

namespace orn::sync {
class EngineHost;
}

namespace orn::desktop {

class DesktopCommands final : public shell::WindowCommands {
 public:
  // engine_host answers the engine host while the window runs (null when
  // there is none): "Check Messages Now" and the engine's OSName use it.
  explicit DesktopCommands(std::function<sync::EngineHost*()> engine_host)
      : engine_host_(std::move(engine_host)) {}

  bool RunPreferences(shell::MainWindowServices& window) override;
  void OpenHelp(const std::string& help_file) override;
  void ShowPrivacyText(shell::MainWindowServices& window) override;

 private:
  std::function<sync::EngineHost*()> engine_host_;
};

// Caption of the program's own message boxes: the application name.
inline constexpr const char* kApplicationName = "msgdesk";

}  // namespace orn::desktop
