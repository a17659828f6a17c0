// The main window on the desktop: timers, the tray icon, menus, message
// boxes and the viewer program, under the toolkit-free MainWindow, which
// decides everything. Events from the tray and the viewer go to MainWindow.
#pragma once

#include <QObject>
#include <QPoint>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "msgdesk/desktop/tray_icon.h"
#include "msgdesk/desktop/viewer_process.h"
#include "msgdesk/shell/announcer.h"
#include "platform/desktop/desktop_notifications.h"
#include "msgdesk/shell/main_window.h"

namespace orn::desktop {

// The interval in milliseconds a window timer runs with for the period: no
// shorter than the desktop keeps (the once-only hide timer excepted), no
// longer than a QTimer holds (a longer period waits that long, then the
// timer's owner re-arms it).
int TimerInterval(shell::WindowTimer timer, std::chrono::milliseconds period);

class DesktopWindow final : public QObject, public shell::WindowDesktop {
 public:
  // report: one line per thing worth telling whoever started the program.
  explicit DesktopWindow(std::function<void(const std::string&)> report);

  // Events go to this window from now on; it must outlive the run.
  void Attach(shell::MainWindow* window) { window_ = window; }
  // A later start asked for the viewer: as a double click on the tray icon.
  void OnViewRequest();
  // Tells whoever started the program, and the activity log when it is on.
  void Tell(const std::string& line);
  // Whether the desktop's notification server runs (or can be started).
  bool HasNotificationServer() const { return notifications_ && notifications_->ServerAvailable(); }
  // The page finished loading (for those who measure it).
  void set_on_page_loaded(std::function<void(bool ok, const std::string& address)> on_loaded) {
    on_page_loaded_ = std::move(on_loaded);
  }

  // shell::WindowDesktop.
  void StartTimer(shell::WindowTimer timer, std::chrono::milliseconds period) override;
  void KillTimer(shell::WindowTimer timer) override;
  std::chrono::milliseconds DoubleClickTime() const override;
  void SetCaption(const std::string& caption) override { caption_ = caption; }
  void ShowWindow(const shell::WindowRect& rect, const shell::WindowRect& minimum) override;
  void HideWindow() override;
  void LoadInBrowser(const std::string& address) override;
  void ReloadBrowser() override { viewer_.Reload(); }
  shell::TrayIconControl& tray() override { return tray_; }
  shell::AnnouncementControl& announcements() override { return announcer_; }
  void AddTrayIcon() override { tray_.Add(caption_); }
  void DeleteTrayIcon() override { tray_.Delete(); }
  int TrackMenu(const shell::MenuModel& menu) override;
  bool AskOkCancel(const std::string& text, const std::string& caption) override;
  void ShowAboutBox(const std::string& caption, const std::string& text) override;
  void EndRun() override;

 private:
  QTimer& TimerFor(shell::WindowTimer timer);
  ViewerProcess::Listener ViewerListener();

  std::function<void(const std::string&)> report_;
  shell::MainWindow* window_ = nullptr;
  std::map<shell::WindowTimer, std::unique_ptr<QTimer>> timers_;
  DesktopTray tray_;
  shell::Announcer announcer_;
  std::unique_ptr<platform::DesktopNotifications> notifications_;
  ViewerProcess viewer_;
  std::string caption_;
  std::string page_address_;  // what the browser is to show
  QPoint menu_position_;
  std::function<void(bool, const std::string&)> on_page_loaded_;
};

}  // namespace orn::desktop
