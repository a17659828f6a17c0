// The notification tick: run by the main window's timer 2 and by a pop-now
// request, it re-arms the timer, starts the scheduled server check, lets
// the local rules release their messages, counts the new messages, shows
// them on the tray icon and, when the user is present and the schedule
// allows, announces the ones not announced before (through the desktop's
// notification server or the tray's balloon, see announcement.h). A message
// is marked announced only once the announcement was shown: when nothing
// can show it, nothing is marked and a later tick tries again.
//
// The tick decides; the main window only shows. It reaches the window
// through TickWindow, which a window implements in a few lines.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "msgdesk/shell/announcement.h"
#include "msgdesk/shell/notification_schedule.h"
#include "msgdesk/store/message_store.h"
#include "msgdesk/texts/interface_texts.h"

namespace orn::sync {
class ServerCheck;
}

namespace orn::shell {

// Period of timer 2 when "timeout" is not set.
inline constexpr std::chrono::milliseconds kDefaultTickPeriod{31000};
// The balloon stays this long unless the user closes it.
inline constexpr std::chrono::milliseconds kBalloonTimeout{30000};
// A balloon text of this many bytes or more is replaced by the count.
inline constexpr size_t kBalloonTitlesLimit = 254;
// The label of the action that opens the viewer when the "View" text is
// missing.
inline constexpr const char* kViewMessagesLabel = "View messages";

// The period of timer 2, the one reader of the string value "timeout"
// (seconds) of HKLM "SOFTWARE\ORN\Messaging": its leading number (after
// blanks and a sign, as atoi reads it) times 1,000 ms; 31,000 ms when it is
// missing or empty. A text without leading digits or a negative number
// gives 0; a number too large for any timer stays long (never wraps).
std::chrono::milliseconds ReadTickPeriod();

// What the tick needs of the main window. Called on its thread.
class TickWindow {
 public:
  // Restarts timer 2 with this period.
  virtual void RestartTickTimer(std::chrono::milliseconds period) = 0;
  virtual bool IsViewerOpen() const = 0;
  virtual bool IsBubbleHidden() const = 0;
  // Sets the tray icon to "MESS" with this tip (the tray cuts it to what
  // fits) and modifies it.
  virtual void ShowNewMessageIcon(const std::string& tip) = 0;
  // Where announcements go.
  virtual AnnouncementControl& announcements() = 0;

 protected:
  ~TickWindow() = default;
};

class NotificationTick {
 public:
  struct Parts {
    TickWindow& window;
    store::MessageStore& store;
    const texts::InterfaceTexts& texts;
    sync::ServerCheck& server_check;
    // The local rules' pass; may be empty.
    std::function<void()> run_local_rules;
  };

  // log: the activity log when logging is on, else empty.
  NotificationTick(Parts parts, std::string messages_ini, store::LogSink log);
  ~NotificationTick();
  NotificationTick(const NotificationTick&) = delete;
  NotificationTick& operator=(const NotificationTick&) = delete;

  // One tick.
  void Run();

  NotificationSchedule& schedule() { return schedule_; }
  // Whether the next tick that finds new messages while the user is present
  // announces them at once, whatever the schedule says: set from the
  // window's start until a tick has announced, and again after an
  // announcement the desktop could not show.
  bool announces_at_once() const { return announce_at_once_; }

 private:
  // Steps taken when new messages wait: icon and tip, then the announcement
  // when the user is present and the schedule allows it.
  void ShowNewMessages();
  // The announcement of the records not announced before (no documents
  // when all were).
  Announcement Unannounced() const;
  // The desktop answered an announcement.
  void OnAnnounced(const std::vector<std::string>& documents, bool shown, const std::string& failure);
  void Log(std::string_view text) const;

  Parts parts_;
  NotificationSchedule schedule_;
  store::LogSink log_;
  bool announce_at_once_ = true;
  bool said_nothing_can_announce_ = false;  // said once until an announcement goes out
  // Answers that arrive after the tick is gone are dropped.
  std::shared_ptr<NotificationTick*> self_ = std::make_shared<NotificationTick*>(this);
};

}  // namespace orn::shell
