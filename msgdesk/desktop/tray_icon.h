// The tray icon over the desktop's notification area: the images, tip and
// balloon a tick sets, and the mouse and balloon events, reported with the
// values the window's tray logic expects.
#pragma once

#include <QObject>
#include <QPoint>
#include <QSystemTrayIcon>

#include <functional>

#include "msgdesk/shell/main_window_hooks.h"

namespace orn::desktop {

class DesktopTray final : public QObject, public shell::TrayIconControl {
 public:
  // on_event receives shell::TrayEvent values.
  explicit DesktopTray(std::function<void(uint32_t)> on_event);

  // Whether the desktop offers a notification area at all.
  static bool Available();

  void Add();
  void Delete();
  // Where the mouse was at the last event: menus open there.
  QPoint last_event_position() const { return last_event_position_; }

  void SetIcon(shell::TrayImage image) override;
  void SetTip(const std::string& tip) override;
  void ShowBalloon(const std::string& title, const std::string& text) override;

  QSystemTrayIcon& icon() { return icon_; }

 private:
  void OnActivated(QSystemTrayIcon::ActivationReason reason);
  void Report(uint32_t event);

  QSystemTrayIcon icon_;
  std::function<void(uint32_t)> on_event_;
  QPoint last_event_position_;
};

// A balloon shows for this long.
inline constexpr int kBalloonMilliseconds = 30000;

}  // namespace orn::desktop
