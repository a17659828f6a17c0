// The notification tick: run by the main window's timer 2 and by a pop-now
// request, it re-arms the timer, starts the scheduled server check, lets
// the local rules release their messages, counts the new messages, shows
// them on the tray icon and, when the user is present and the schedule
// allows, announces the ones not announced before in a balloon.
//
// The tick decides; the main window only shows. It reaches the window
// through TickWindow, which a window implements in a few lines.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "msgdesk/shell/notification_schedule.h"
#include "msgdesk/store/message_store.h"
#include "msgdesk/viewer/interface_texts.h"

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

// The period of timer 2, the one reader of the string value "timeout"
// (seconds) of HKLM "SOFTWARE\ORN\Messaging": its leading number (after
// blanks and a sign, as atoi reads it) times 1,000 ms; 31,000 ms when it is
// missing or empty. A text without leading digits or a negative number
// gives 0; a number too large for any timer stays long (never wraps).
std::chrono::milliseconds ReadTickPeriod();

// A balloon over the tray icon: information icon, shown for kBalloonTimeout.
struct Balloon {
  std::string title;
  std::string text;
};

// What the tick needs of the main window. Called on its thread.
class TickWindow {
 public:
  // Restarts timer 2 with this period.
  virtual void RestartTickTimer(std::chrono::milliseconds period) = 0;
  virtual bool IsViewerOpen() const = 0;
  virtual bool IsBubbleHidden() const = 0;
  // Sets the tray icon to "MESS" with this tip (the tray cuts it to what
  // fits) and modifies it. Without a balloon, the icon's balloon text and
  // title are empty, so none shows; with one, it is shown.
  virtual void ShowNewMessageIcon(const std::string& tip, const std::optional<Balloon>& balloon) = 0;

 protected:
  ~TickWindow() = default;
};

class NotificationTick {
 public:
  struct Parts {
    TickWindow& window;
    store::MessageStore& store;
    const viewer::InterfaceTexts& texts;
    sync::ServerCheck& server_check;
    // The local rules' pass; may be empty.
    std::function<void()> run_local_rules;
  };

  // log: the activity log when logging is on, else empty.
  NotificationTick(Parts parts, std::string messages_ini, store::LogSink log);

  // One tick.
  void Run();

  NotificationSchedule& schedule() { return schedule_; }
  // Set from the window's start until a tick has announced.
  bool first_tick() const { return first_tick_; }

 private:
  // Steps taken when new messages wait: icon and tip, then the balloon when
  // the user is present and the schedule allows it.
  void ShowNewMessages();
  // Marks every record not yet announced as announced and answers the
  // balloon listing their titles; nothing when all were announced before.
  std::optional<Balloon> AnnounceUnannounced();
  void Log(std::string_view text) const;

  Parts parts_;
  NotificationSchedule schedule_;
  store::LogSink log_;
  bool first_tick_ = true;
};

}  // namespace orn::shell
