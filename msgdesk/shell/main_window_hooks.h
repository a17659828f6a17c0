// The seams of the main window into which the other parts of the Message
// Center plug: the notification schedule and the server checks (timer 2, a
// forwarded "popnow", timer 9), the tray icon a tick changes and the
// announcements it makes, the thread on
// which polling-engine events arrive, and the commands that open dialogs
// (preferences, help, the privacy text). All of it is free of the toolkit:
// the desktop module implements MainWindowServices and TrayIconControl over
// the real window and tray; tests use recording fakes.
//
// Everything here is called on the window's (user-interface) thread.
#pragma once

#include <chrono>
#include <string>

#include "msgdesk/shell/announcement.h"
#include "msgdesk/store/message_store.h"
#include "msgdesk/texts/interface_texts.h"
#include "platform/host_dispatcher.h"

namespace orn::shell {

// The two images of the tray icon.
enum class TrayImage {
  Resting,      // icon "PLMR1"
  NewMessages,  // icon "MESS", while new messages are announced
};
const char* ResourceName(TrayImage image);

// Limits of the tray icon's and its balloon's texts, in characters; longer
// texts are cut.
inline constexpr size_t kTrayTipLimit = 127;
inline constexpr size_t kBalloonTextLimit = 255;
inline constexpr size_t kBalloonTitleLimit = 63;

// What a tick may do to the tray icon. The texts are shown as they are,
// never used as a format.
class TrayIconControl {
 public:
  virtual ~TrayIconControl() = default;
  virtual void SetIcon(TrayImage image) = 0;
  // The tip under the mouse: the "Title" text, or "%s\n%i %s" while new
  // messages wait (cut to kTrayTipLimit).
  virtual void SetTip(const std::string& tip) = 0;
};

// What the main window lends to the schedule, the engine host and the
// dialogs. Valid from MainWindowHooks::WindowStarted to WindowEnding.
class MainWindowServices {
 public:
  virtual ~MainWindowServices() = default;

  // Re-arms timer 2 (the notification tick) with a new period, counted from
  // now. A tick calls it first, with the "timeout" setting (31 s unset).
  virtual void RearmNotificationTimer(std::chrono::milliseconds period) = 0;
  virtual TrayIconControl& tray() = 0;
  // Announcements of new messages (notifications, or the tray's balloon).
  virtual AnnouncementControl& announcements() = 0;

  virtual bool viewer_open() const = 0;
  virtual bool bubble_hidden() const = 0;
  // The preferences dialog mirrors its balloon switch here.
  virtual void set_bubble_hidden(bool hidden) = 0;
  virtual bool logging_enabled() const = 0;
  virtual bool is_administrator() const = 0;
  virtual const std::string& messages_ini() const = 0;

  // The window's message store (new and read lists, counts) and texts.
  virtual store::MessageStore& store() = 0;
  virtual const texts::InterfaceTexts& texts() const = 0;
  // Regenerates the page and, while the viewer is open, shows it again
  // (the preferences dialog's OK does this).
  virtual void RefreshViewer() = 0;

  // Runs work on the window's thread: hand it to the polling engine control
  // (IHostedControl::SetHostDispatcher) so that its events arrive here.
  virtual platform::HostDispatcher& engine_dispatcher() = 0;
};

// The schedule and server synchronisation, called by the window. The
// default does nothing until the schedule is built.
class MainWindowHooks {
 public:
  virtual ~MainWindowHooks() = default;
  // After the window's initialisation, before the first timer runs (create
  // the engine control here).
  virtual void WindowStarted(MainWindowServices& /*window*/) {}
  // Timer 2 and a forwarded "popnow": the notification tick. Re-arm timer 2
  // through window.RearmNotificationTimer; without that the period stays.
  virtual void NotificationTick(MainWindowServices& /*window*/) {}
  // Timer 9: the direct message fetch. The window re-arms timer 9 with
  // 8 hours afterwards.
  virtual void DirectFetch(MainWindowServices& /*window*/) {}
  // At the start of the shutdown steps (release the engine control here).
  virtual void WindowEnding(MainWindowServices& /*window*/) {}
};

// The commands that open dialogs, routed from the page ("pref" query and
// "LAUNCH:SETTINGS,") and the menus. The desktop module's implementation
// owns the dialogs and their parent window.
class WindowCommands {
 public:
  virtual ~WindowCommands() = default;
  // The preferences launcher: for a user who is not an administrator, the
  // "Admin" text and false; otherwise the preferences dialog, true when it
  // ended other than with OK.
  virtual bool RunPreferences(MainWindowServices& window) = 0;
  // The help file.
  virtual void OpenHelp(const std::string& help_file) = 0;
  // The privacy text ("privacytext", caption "PrivacyTitle").
  virtual void ShowPrivacyText(MainWindowServices& window) = 0;
};

}  // namespace orn::shell
