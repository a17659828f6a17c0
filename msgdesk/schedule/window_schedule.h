// What runs while the Message Center rests in the tray, assembled for the
// main window: the polling engine host with its status window, the local
// rules, the notification tick and the direct fetch. The window calls them
// through its hooks; the tick reaches the tray through TickWindow. The
// status window is the one widget here, made by the toolkit layer that
// builds the schedule.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "msgdesk/shell/main_window_hooks.h"
#include "msgdesk/shell/notification_tick.h"

namespace orn::rules {
class LocalRules;
}

namespace orn::sync {
class DirectFetch;
class EngineHost;
class StatusWindow;
}  // namespace orn::sync

namespace orn::schedule {

// Makes the status window of interactive checks (dialog 210) when the
// window starts; it is dropped when the window ends.
using MakeStatusWindow = std::function<std::unique_ptr<sync::StatusWindow>()>;

class WindowSchedule final : public shell::MainWindowHooks, private shell::TickWindow {
 public:
  explicit WindowSchedule(MakeStatusWindow make_status_window);
  ~WindowSchedule() override;

  void WindowStarted(shell::MainWindowServices& window) override;
  void NotificationTick(shell::MainWindowServices& window) override;
  void DirectFetch(shell::MainWindowServices& window) override;
  void WindowEnding(shell::MainWindowServices& window) override;

  // The engine host from the window's start to its end; null outside.
  sync::EngineHost* engine_host() { return engine_host_.get(); }

 private:
  // shell::TickWindow.
  void RestartTickTimer(std::chrono::milliseconds period) override;
  bool IsViewerOpen() const override;
  bool IsBubbleHidden() const override;
  void ShowNewMessageIcon(const std::string& tip) override;
  shell::AnnouncementControl& announcements() override { return window_->announcements(); }

  MakeStatusWindow make_status_window_;
  shell::MainWindowServices* window_ = nullptr;
  std::unique_ptr<sync::StatusWindow> status_;
  std::unique_ptr<sync::EngineHost> engine_host_;
  std::unique_ptr<rules::LocalRules> local_rules_;
  std::unique_ptr<shell::NotificationTick> tick_;
  std::unique_ptr<sync::DirectFetch> fetch_;
};

}  // namespace orn::schedule
