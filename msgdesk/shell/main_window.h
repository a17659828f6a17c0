// The Message Center's main window without its toolkit: what it does at
// initialisation and shutdown, when it is shown and hidden, on its timers,
// on tray events, on menu commands and on the page's navigations. The
// desktop module draws it and calls these entry points from its event loop;
// everything it needs from the desktop goes through WindowDesktop.
//
// Life: Initialise, then events until the desktop's run ends (EndRun), then
// ShutDown. Only the exit command and a later start's exit request end the
// run with the shutdown steps; a session that ends (logoff, the system's
// request to end) ends it without them, so the autostart entry stays. All
// calls on the user-interface thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "msgdesk/shell/main_window_hooks.h"
#include "msgdesk/shell/main_window_state.h"
#include "msgdesk/shell/navigation_origin.h"
#include "msgdesk/shell/tray_clicks.h"
#include "msgdesk/shell/tray_menu.h"
#include "msgdesk/shell/window_geometry.h"
#include "msgdesk/store/message_store.h"
#include "msgdesk/viewer/message_viewer.h"
#include "msgdesk/viewer/navigation_filter.h"

namespace orn::shell {

enum class WindowTimer : int {
  HideAtStart = 1,   // once, 1 ms after a start without the view switch
  Notification = 2,  // the notification tick
  DirectFetch = 9,   // the direct message fetch
  TrayClick = 90,    // the double-click time after a single tray click
};

inline constexpr std::chrono::milliseconds kFirstFetchDelay{60000};
inline constexpr std::chrono::milliseconds kFetchPeriod{28800000};

// The about box's text: "Pellar Message Center Version <version> ", a line
// break and the notice line.
std::string AboutText(const std::string& version);

// What the desktop does for the window.
class WindowDesktop {
 public:
  virtual ~WindowDesktop() = default;

  // Timers: starting a running timer restarts it with the new period. A
  // period longer than the desktop's timers hold waits the longest they can.
  virtual void StartTimer(WindowTimer timer, std::chrono::milliseconds period) = 0;
  virtual void KillTimer(WindowTimer timer) = 0;
  virtual std::chrono::milliseconds DoubleClickTime() const = 0;

  // The window on screen (the viewer with its browser). Caption and icon
  // are set once at initialisation.
  virtual void SetCaption(const std::string& caption) = 0;
  // Shows the window at rect (centred when not positioned), no smaller than
  // minimum, brings it to the foreground and gives the browser the focus.
  virtual void ShowWindow(const WindowRect& rect, const WindowRect& minimum) = 0;
  // Hides the window (its browser ends). Hiding a hidden window does nothing.
  virtual void HideWindow() = 0;
  // Lets the browser load the address (the page, or an address the
  // navigation filter allowed); remembered until the window shows.
  virtual void LoadInBrowser(const std::string& address) = 0;
  virtual void ReloadBrowser() = 0;

  // The tray icon.
  virtual TrayIconControl& tray() = 0;
  virtual AnnouncementControl& announcements() = 0;
  virtual void AddTrayIcon() = 0;
  virtual void DeleteTrayIcon() = 0;

  // Tracks the menu at the place of the last tray or window-menu event;
  // answers the chosen command id, 0 when none was chosen.
  virtual int TrackMenu(const MenuModel& menu) = 0;
  // A question with OK and Cancel; true for OK.
  virtual bool AskOkCancel(const std::string& text, const std::string& caption) = 0;
  virtual void ShowAboutBox(const std::string& caption, const std::string& text) = 0;

  // Ends the window's run; the desktop then calls ShutDown.
  virtual void EndRun() = 0;
};

// The product family's launcher as the window uses it.
struct LauncherAccess {
  std::function<void()> initialize;
  VerifyProduct verify;
  std::function<void(const std::string& product)> start;
};

class MainWindow final : public MainWindowServices, private viewer::NavigationHost {
 public:
  struct Parts {
    WindowDesktop& desktop;
    MainWindowHooks& hooks;
    WindowCommands& commands;
    platform::HostDispatcher& dispatcher;
    LauncherAccess launcher;
    std::string version;  // the build's version, for the about box
    // Receives one line per thing worth telling whoever started the program
    // (may be empty).
    std::function<void(const std::string&)> report;
  };
  explicit MainWindow(Parts parts);

  // The initialisation in order; open_viewer: the view switch was given.
  void Initialise(const std::string& program_path, bool open_viewer);
  // Once the run has ended: releases what the window holds and, unless the
  // session ended, runs the shutdown steps.
  void ShutDown();

  // Events from the desktop.
  void OnTimer(WindowTimer timer);
  void OnPopNow();
  void OnTrayEvent(uint32_t event);
  // Every event of one press on the tray has been reported.
  void OnTrayPressReported() { clicks_.OnPressReported(); }
  // The tray menu as it stands now (its launch entries verified now), for a
  // tray that draws the menu itself, and the command chosen there.
  MenuModel CurrentTrayMenu();
  void OnTrayMenuCommand(int command) { RunTrayCommand(command); }
  // The window's close button: hides.
  void OnCloseRequested();
  // The viewer went away on its own (crashed, killed): counts as hidden.
  void OnViewerEnded();
  // A navigation the browser stopped: when the person started it, runs the
  // navigation filter and its plan (an allowed address is loaded); any other
  // (a script's, a redirect, a reload) is logged and changes nothing.
  void OnNavigation(const std::string& address, const NavigationOrigin& origin);
  void OnWindowMoved(const WindowRect& rect);
  // The window's own menu (the about command).
  void OnWindowMenu();
  // A later start asked this instance to end: no confirmation.
  void OnExitRequest();
  // The session ends (logoff, the system's request to end): the run ends
  // without the shutdown steps, so the program starts again at next logon.
  void OnSessionEnd();

  // Part of the window's operations, also reached from the tray.
  // Opens the viewer (when closed) and brings the window forward.
  void ShowViewer();
  void HideViewer();

  // MainWindowServices.
  void RearmNotificationTimer(std::chrono::milliseconds period) override;
  TrayIconControl& tray() override { return desktop_.tray(); }
  AnnouncementControl& announcements() override { return desktop_.announcements(); }
  bool viewer_open() const override { return viewer_open_; }
  bool bubble_hidden() const override { return bubble_hidden_; }
  void set_bubble_hidden(bool hidden) override { bubble_hidden_ = hidden; }
  bool logging_enabled() const override { return state_.logging_enabled(); }
  bool is_administrator() const override { return is_administrator_; }
  const std::string& messages_ini() const override { return state_.messages_ini(); }
  store::MessageStore& store() override { return store_; }
  const texts::InterfaceTexts& texts() const override { return texts_; }
  void RefreshViewer() override;
  platform::HostDispatcher& engine_dispatcher() override { return dispatcher_; }

  const std::string& machine_selection() const { return machine_selection_; }
  const WindowRect& window_rect() const { return rect_; }

 private:
  // NavigationHost.
  bool RunPreferences() override { return commands_.RunPreferences(*this); }
  void Hide() override { HideViewer(); }
  void DeleteMessage(int32_t id) override { store_.DeleteMessage(id); }
  void RefreshBrowser() override { desktop_.ReloadBrowser(); }
  void SetMachineSelection(const std::string& selection) override { machine_selection_ = selection; }

  void Log(std::string_view text);
  void Report(const std::string& line);
  void ResetTrayIcon();
  // The browser goes to the address through the navigation filter.
  void NavigateBrowser(const std::string& address);
  void ShowTrayMenu();
  void RunTrayCommand(int command);
  void SwitchBubble();
  void ReadBubbleSwitch();

  WindowDesktop& desktop_;
  MainWindowHooks& hooks_;
  WindowCommands& commands_;
  platform::HostDispatcher& dispatcher_;
  LauncherAccess launcher_;
  std::string version_;
  std::function<void(const std::string&)> report_;

  MainWindowState state_;
  texts::InterfaceTexts texts_;
  store::MessageStore store_;
  viewer::MessageViewer viewer_;
  viewer::NavigationFilter filter_;
  TrayClickTracker clicks_;
  std::string machine_selection_;
  WindowRect rect_ = kInitialWindowRect;
  bool viewer_open_ = false;
  bool bubble_hidden_ = false;
  bool is_administrator_ = false;
  bool running_ = false;
  bool session_ended_ = false;
};

}  // namespace orn::shell
