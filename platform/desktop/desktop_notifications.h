// The desktop's notification server (on this OS the freedesktop
// org.freedesktop.Notifications service on the session bus): sends
// notifications with actions, closes them, and reports the person's
// actions and the server's closes by notification id. Which ids belong to
// the caller is the caller's business: every id the server reports is
// passed on, whoever sent it.
//
// The session-bus implementation needs the program's Qt event loop: calls
// return at once and their answers arrive on the loop's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orn::platform {

enum class NotificationUrgency : uint8_t { Low = 0, Normal = 1, Critical = 2 };

struct NotificationAction {
  std::string key;    // reported back when invoked; "default" is a click on the notification
  std::string label;  // shown on the button
};

struct DesktopNotification {
  std::string app_name;
  uint32_t replaces_id = 0;   // a notification of ours to replace; 0 for a new one
  std::string app_icon;       // an icon name of the theme, or a file:// address
  std::string summary;        // plain text
  std::string body;           // plain text (escaped where the server reads markup)
  std::vector<NotificationAction> actions;
  NotificationUrgency urgency = NotificationUrgency::Normal;
  std::string desktop_entry;  // the desktop entry's name without ".desktop"
  int32_t expire_timeout_ms = -1;  // -1: the server decides
};

class DesktopNotifications {
 public:
  struct Listener {
    // The server invoked an action of the notification with this id.
    std::function<void(uint32_t id, const std::string& action_key)> action_invoked;
    // The notification with this id was closed (expired, dismissed, or by a
    // Close call).
    std::function<void(uint32_t id)> closed;
    // A server started or ended: ids given before mean nothing any more.
    std::function<void()> server_changed;
  };
  // The answer to Send: the server's id, or 0 and why it was not shown.
  using SendDone = std::function<void(uint32_t id, const std::string& failure)>;

  virtual ~DesktopNotifications() = default;
  // Whether a server runs now or the bus can start one.
  virtual bool ServerAvailable() const = 0;
  // done is called once, later, on the loop's thread (never after this
  // object is gone).
  virtual void Send(const DesktopNotification& notification, SendDone done) = 0;
  virtual void Close(uint32_t id) = 0;
};

// The notification server of the session bus; null without a session bus.
std::unique_ptr<DesktopNotifications> ConnectSessionNotifications(DesktopNotifications::Listener listener);

}  // namespace orn::platform
