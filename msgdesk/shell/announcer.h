// The announcements of the desktop: a notification of the desktop's
// notification server where one runs, the old-style tray's balloon
// otherwise. It keeps the ids of its own notifications, so that a new
// announcement replaces the last one instead of piling up, so that only
// actions on its own notifications open the viewer (the server reports
// every program's), and so that its notifications are closed once their
// messages have been read or deleted.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "msgdesk/shell/announcement.h"
#include "msgdesk/shell/desktop_entry.h"
#include "platform/desktop/desktop_notifications.h"

namespace orn::shell {

// The old-style tray's balloon.
class BalloonTray {
 public:
  // Whether an old-style tray shows our icon now, so a balloon by it is seen.
  virtual bool CanShowBalloon() = 0;
  // An information balloon for 30 s; a click on it opens the viewer.
  virtual void ShowBalloon(const std::string& title, const std::string& text) = 0;

 protected:
  ~BalloonTray() = default;
};

// The action keys of our notifications.
inline constexpr const char* kDefaultAction = "default";
inline constexpr const char* kViewAction = "view";
// Our notifications remembered at most (a server that never reports its
// closes would otherwise make the list grow).
inline constexpr size_t kRememberedNotifications = 16;

// The notification the server is asked to show for an announcement.
platform::DesktopNotification NotificationFor(const Announcement& announcement, const std::string& icon,
                                              uint32_t replaces_id);

class Announcer final : public AnnouncementControl {
 public:
  // server: may be null (no session bus). icon: the notifications' icon.
  // open_viewer: an action on one of our notifications.
  Announcer(BalloonTray& tray, std::string icon, std::function<void()> open_viewer);
  ~Announcer() override;
  Announcer(const Announcer&) = delete;
  Announcer& operator=(const Announcer&) = delete;

  // The server to use from now on (null: none); the listener of
  // ConnectSessionNotifications calls the three On... below.
  void set_server(platform::DesktopNotifications* server) { server_ = server; }
  platform::DesktopNotifications::Listener Listener();

  AnnouncementPath path() const override;
  void Announce(const Announcement& announcement, AnnouncementDone done) override;
  void Retire(const std::vector<std::string>& still_new) override;
  void WithdrawAll() override;

  void OnActionInvoked(uint32_t id, const std::string& action_key);
  void OnClosed(uint32_t id);
  void OnServerChanged();

  // Whether the id is one of our notifications the server still shows.
  bool IsOurs(uint32_t id) const { return shown_.count(id) != 0; }

 private:
  struct Shown {
    std::vector<std::string> documents;
    uint64_t order = 0;
  };
  void Remember(uint32_t id, std::vector<std::string> documents);
  void Forget(uint32_t id);

  BalloonTray& tray_;
  std::string icon_;
  std::function<void()> open_viewer_;
  platform::DesktopNotifications* server_ = nullptr;
  std::map<uint32_t, Shown> shown_;  // our notifications by id
  uint32_t latest_ = 0;              // the one a new announcement replaces
  uint64_t sent_ = 0;
  // Answers that arrive after the announcer is gone are dropped.
  std::shared_ptr<Announcer*> self_ = std::make_shared<Announcer*>(this);
};

}  // namespace orn::shell
