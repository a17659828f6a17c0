// The tray icon over the desktop's notification areas: a StatusNotifierItem
// where a modern tray runs (on X11 and Wayland), the old-style (XEmbed)
// system tray of X11 otherwise, switched as trays come and go (the decision
// is shell::TrayKindTracker's). It shows the images and the tip a tick sets
// and the old-style tray's balloon, and reports the person's clicks and
// requests with the values the window's tray logic expects.
#pragma once

#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>
#include <string>

#include "msgdesk/shell/announcer.h"
#include "msgdesk/shell/main_window_hooks.h"
#include "msgdesk/shell/tray_kind.h"
#include "msgdesk/shell/tray_menu.h"
#include "platform/desktop/status_notifier_item.h"

namespace orn::desktop {

class DesktopTray final : public QObject, public shell::TrayIconControl, public shell::BalloonTray {
 public:
  struct Events {
    // shell::TrayEvent values.
    std::function<void(uint32_t event)> tray_event;
    // Every event of one press on the old-style tray has been reported.
    std::function<void()> press_reported;
    // One line whenever where the icon is shown changes.
    std::function<void(const std::string& line)> report;
    // The tray menu now, for a modern tray, which draws it itself, and the
    // command chosen there.
    std::function<shell::MenuModel()> menu;
    std::function<void(int command)> menu_chosen;
  };
  // x11: the program draws on an X11 display, where the old-style tray may
  // exist (tests choose; the program asks ShowsOnX11).
  DesktopTray(Events events, bool x11);
  ~DesktopTray() override;

  // Whether the program's display is an X11 display.
  static bool ShowsOnX11();

  // Shows the icon on whichever tray holds it, from now until Delete; the
  // title names the program in a modern tray.
  void Add(const std::string& title);
  void Delete();
  // Looks again whether an old-style tray is there (it has no signal for
  // that); the window's tick calls it.
  void Refresh();
  // Where the menu for the last event opens.
  QPoint last_event_position() const { return last_event_position_; }
  shell::TrayKind kind() const { return tracker_.kind(); }

  // shell::TrayIconControl.
  void SetIcon(shell::TrayImage image) override;
  void SetTip(const std::string& tip) override;
  // shell::BalloonTray.
  bool CanShowBalloon() override;
  void ShowBalloon(const std::string& title, const std::string& text) override;

  // The old-style icon (made on first use); for tests.
  QSystemTrayIcon& old_style_icon();
  // What the modern tray's item listens to; for tests.
  platform::StatusNotifierItem::Listener ItemListener();

 private:
  void OnModernTray(bool hosted);
  // Puts the icon where the tracker says and tells when that changed.
  void Place();
  void UpdateItem();
  void Report(uint32_t event, QPoint position);

  Events events_;
  shell::TrayKindTracker tracker_;
  std::unique_ptr<QSystemTrayIcon> old_style_;
  std::unique_ptr<platform::StatusNotifierItem> item_;
  QIcon icon_;
  std::string tip_;
  bool added_ = false;
  std::string described_;
  QPoint last_event_position_;
};

// A balloon shows for this long.
inline constexpr int kBalloonMilliseconds = 30000;

}  // namespace orn::desktop
