// Announcing new messages to the person: through the desktop's notification
// server wherever one runs (with or without a tray), else through the
// old-style tray's own balloon. With neither, nobody would see the
// announcement, so nothing is shown and the messages stay unannounced until
// a later tick finds a way.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orn::shell {

enum class AnnouncementPath {
  NotificationServer,  // a notification of the desktop's server
  TrayBalloon,         // the balloon by the old-style tray icon
  None,                // nothing can show it now
};

// The way an announcement takes given what the desktop offers now: a
// notification server that runs (or that the session can start), and an
// old-style tray that shows our icon (a modern tray shows balloons only
// through the notification server).
AnnouncementPath ChooseAnnouncementPath(bool notification_server, bool tray_balloon);

// The activity log's line when nothing can show an announcement.
inline constexpr const char* kNothingCanAnnounce =
    "no notification server and no system tray can show the new messages; they stay unannounced and the "
    "next tick tries again";

// One announcement of new messages.
struct Announcement {
  std::string source;      // who announces: the "Title" text
  std::string title;       // the "NewMessageTitle" text
  std::string text;        // the titles, one a line, or the count
  std::string view_label;  // the label of the action that opens the viewer
  bool urgent = false;     // a message marked urgent is among them
  std::vector<std::string> documents;  // the message files announced
};

// Called once: shown, or not shown and why.
using AnnouncementDone = std::function<void(bool shown, const std::string& failure)>;

// How the window's parts announce (implemented by Announcer on the desktop).
// Called on the window's thread.
class AnnouncementControl {
 public:
  virtual ~AnnouncementControl() = default;
  // The way an announcement would take now.
  virtual AnnouncementPath path() const = 0;
  // Shows the announcement; done may run before this returns (a balloon) or
  // later (the server's answer), never after the control is gone.
  virtual void Announce(const Announcement& announcement, AnnouncementDone done) = 0;
  // Closes each notification of ours none of whose messages is still new
  // (they were read or deleted): still_new lists the new message files.
  virtual void Retire(const std::vector<std::string>& still_new) = 0;
  // Closes every notification of ours: the viewer shows the messages.
  virtual void WithdrawAll() = 0;
};

}  // namespace orn::shell
