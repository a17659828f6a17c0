/*
 * Runs the main window's life through WindowDesktop. Initialise reads the settings, sets up the
 * tray and starts the timers. Desktop events then arrive through the On... methods, and ShutDown
 * runs once after EndRun. Tray clicks pass the click tracker, menu choices go through
 * RunTrayCommand, and browser navigations pass the navigation filter before anything loads. The
 * notification tick and the direct fetch are left to the hooks.
 */
#include "msgdesk/shell/main_window.h"

#include "msgdesk/shell/activity_log.h"
#include "msgdesk/shell/notification_tick.h"
#include "msgdesk/store/machine_selection.h"
#include "platform/memory.h"
#include "platform/message_folder.h"
#include "platform/profile_file.h"
#include "platform/text.h"
#include "platform/user_rights.h"

namespace orn::shell {
namespace {

constexpr const char* kHideBubbleReadKey = "hideBubble";
constexpr const char* kHideBubbleWriteKey = "hidebubble";
constexpr size_t kSettingBuffer = 512;

}  // namespace

// Every image other than NewMessages uses the resting resource.
const char* ResourceName(TrayImage image) {
  return image == TrayImage::NewMessages ? "MESS" : "PLMR1";
}

std::string AboutText(const std::string& version) {
  return "Pellar Message Center Version " + version + " \n" +
         "Support messages for this computer, delivered to your desktop.";
}

// viewer_ gets the addresses of store_ and texts_, which are declared before it; texts_ is filled
// only in Initialise.
MainWindow::MainWindow(Parts parts)
    : desktop_(parts.desktop),
      hooks_(parts.hooks),
      commands_(parts.commands),
      dispatcher_(parts.dispatcher),
      launcher_(std::move(parts.launcher)),
      version_(std::move(parts.version)),
      report_(std::move(parts.report)),
      viewer_(&store_, &texts_),
      filter_(viewer::HelpFilePath()) {}

// The switch is tested here because LogLine itself never tests it.
void MainWindow::Log(std::string_view text) {
  if (state_.logging_enabled()) LogLine(text);
}

void MainWindow::Report(const std::string& line) {
  if (report_) report_(line);
}

void MainWindow::Initialise(const std::string& program_path, bool open_viewer) {
  // Folders, the log switch with the start banner, the autostart value.
  state_.Initialise(program_path);
  texts_ = texts::InterfaceTexts::Load();
  // The store and the filter get a log sink only when logging is on, for the same reason as Log.
  if (state_.logging_enabled()) {
    store_.set_log([](std::string_view text) { LogLine(text); });
    filter_.set_log([](std::string_view text) { LogLine(text); });
  }
  if (launcher_.initialize) launcher_.initialize();
  store_.ComputeFolders();
  store_.ReadPreferences();
  machine_selection_ = "this";
  desktop_.SetCaption(texts_.Get("Title"));

  viewer_open_ = open_viewer;
  bubble_hidden_ = false;
  filter_.set_first_navigation(true);
  is_administrator_ = platform::MayWriteMachineSettings();
  desktop_.AddTrayIcon();
  ResetTrayIcon();
  ReadBubbleSwitch();

  if (std::optional<WindowRect> saved = ReadSavedGeometry()) rect_ = *saved;
  running_ = true;
  if (open_viewer) {
    Report("msgdesk: started; the window opens the message viewer");
    RefreshViewer();
    desktop_.ShowWindow(rect_, kInitialWindowRect);
  } else {
    Report("msgdesk: started; the window waits hidden in the tray");
    // A 1 ms timer hides the window again once the event loop runs; its handler kills it, so it
    // fires once.
    desktop_.StartTimer(WindowTimer::HideAtStart, std::chrono::milliseconds(1));
    desktop_.HideWindow();
  }
  // The hooks may change the tick's period later through RearmNotificationTimer.
  desktop_.StartTimer(WindowTimer::Notification, ReadTickPeriod());
  desktop_.StartTimer(WindowTimer::DirectFetch, kFirstFetchDelay);
  hooks_.WindowStarted(*this);
}

void MainWindow::ShutDown() {
  // running_ makes ShutDown do nothing before Initialise and on any second call.
  if (!running_) return;
  running_ = false;
  hooks_.WindowEnding(*this);
  // Every timer is killed before the window hides, so no tick reaches the hooks after
  // WindowEnding.
  for (WindowTimer timer : {WindowTimer::HideAtStart, WindowTimer::Notification, WindowTimer::DirectFetch,
                            WindowTimer::TrayClick}) {
    desktop_.KillTimer(timer);
  }
  desktop_.HideWindow();
  store_.DiscardReadList();
  store_.DiscardNewList();
  // An ended session also skips saving the geometry and the exit banner, not only the autostart
  // removal.
  if (session_ended_) {
    desktop_.DeleteTrayIcon();
    return;
  }
  // The autostart value and entry go, so the program does not start at the
  // next logon after the user ended it; the exit banner closes the log.
  DeleteAutostartValue();
  // A window never placed keeps the saved rectangle it had.
  if (rect_.positioned) SaveGeometry(rect_);
  desktop_.DeleteTrayIcon();
  if (state_.logging_enabled()) LogExited();
}

// Only "true", in any case, hides the bubble; an empty or missing value leaves it shown.
void MainWindow::ReadBubbleSwitch() {
  const std::string hide = platform::ReadProfileString(state_.messages_ini(), platform::kMessagesIniSection,
                                                       kHideBubbleReadKey, "", kSettingBuffer);
  if (platform::EqualsIgnoringCase(hide, "true")) {
    bubble_hidden_ = true;
    Log("bubble hidden");
  }
}

// The balloon's text and title are emptied too: our notifications go.
void MainWindow::ResetTrayIcon() {
  desktop_.tray().SetIcon(TrayImage::Resting);
  desktop_.tray().SetTip(texts_.Get("Title"));
  desktop_.announcements().WithdrawAll();
}

void MainWindow::OnTimer(WindowTimer timer) {
  switch (timer) {
    case WindowTimer::HideAtStart:
      desktop_.HideWindow();
      desktop_.KillTimer(WindowTimer::HideAtStart);
      break;
    case WindowTimer::Notification:
      hooks_.NotificationTick(*this);
      break;
    case WindowTimer::DirectFetch:
      hooks_.DirectFetch(*this);
      // Restarting with kFetchPeriod turns the first 60 s delay into a period of 28,800,000 ms,
      // eight hours.
      desktop_.StartTimer(WindowTimer::DirectFetch, kFetchPeriod);
      break;
    case WindowTimer::TrayClick:
      // The timer is killed first so it fires once per single click; the tracker decides whether
      // the menu opens.
      desktop_.KillTimer(WindowTimer::TrayClick);
      if (clicks_.OnClickTimer()) ShowTrayMenu();
      break;
  }
}

// Runs the same tick as the timer, without restarting the timer.
void MainWindow::OnPopNow() {
  Report("msgdesk: pop-now request: the window checks for new messages now");
  hooks_.NotificationTick(*this);
}

void MainWindow::RearmNotificationTimer(std::chrono::milliseconds period) {
  desktop_.StartTimer(WindowTimer::Notification, period);
}

void MainWindow::OnTrayEvent(uint32_t event) {
  switch (clicks_.OnEvent(event)) {
    case TrayReaction::StartClickTimer:
      desktop_.StartTimer(WindowTimer::TrayClick, desktop_.DoubleClickTime());
      break;
    case TrayReaction::ShowViewerRestored:
    case TrayReaction::ShowViewer:
      ShowViewer();
      break;
    case TrayReaction::ShowMenu:
      ShowTrayMenu();
      break;
    case TrayReaction::None:
      break;
  }
}

// Showing the window also restores it from a minimised state, so the
// double click's extra restore is part of every show.
void MainWindow::ShowViewer() {
  // The page is rebuilt only when the viewer was closed; an open viewer is only brought forward.
  if (!viewer_open_) {
    viewer_open_ = true;
    RefreshViewer();
  }
  // Showing restores the resting icon and withdraws our notifications, since the viewer now shows
  // the messages.
  ResetTrayIcon();
  desktop_.ShowWindow(rect_, kInitialWindowRect);
}

void MainWindow::HideViewer() {
  viewer_open_ = false;
  Log("Minimizing window and hiding");
  Report("msgdesk: the window hides");
  desktop_.HideWindow();
  // The lists are dropped before ReturnFreedMemory, so their memory is among what it can return.
  store_.DiscardReadList();
  store_.DiscardNewList();
  // The lists and the page's making held much more than the window needs at
  // rest.
  platform::ReturnFreedMemory();
}

void MainWindow::OnCloseRequested() { HideViewer(); }

// Hides only an open viewer, so an end after HideViewer does not log a second hide.
void MainWindow::OnViewerEnded() {
  if (viewer_open_) HideViewer();
}

void MainWindow::RefreshViewer() {
  std::optional<std::string> page = viewer_.Refresh();
  if (!page) return;  // a refresh is running already
  // A failed write is only reported; the page address is still used.
  if (!viewer_.last_write().ok()) {
    Report("msgdesk: the message page could not be written: " + viewer_.last_write().message);
  }
  Report("msgdesk: message viewer shows " + std::to_string(store_.read_count()) + " message(s): " + *page);
  // The filter gets the page address even while the viewer is closed; only an open viewer
  // navigates to it.
  filter_.set_page_address(*page);
  if (viewer_open_) NavigateBrowser(*page);
}

void MainWindow::NavigateBrowser(const std::string& address) {
  const viewer::NavigationPlan plan = filter_.Filter(address);
  if (!viewer::ExecuteNavigationPlan(plan, this)) desktop_.LoadInBrowser(address);
}

void MainWindow::OnNavigation(const std::string& address, const NavigationOrigin& origin) {
  if (!StartedByPerson(origin)) {
    Log("URL not started by the user, ignored -- " + address);
    Report("msgdesk: a navigation the person did not start is ignored (" + std::string(KindWord(origin.kind)) +
           "): " + address);
    return;
  }
  NavigateBrowser(address);
}

void MainWindow::OnWindowMoved(const WindowRect& rect) {
  // Any move marks the rectangle positioned, so ShutDown saves it.
  rect_ = rect;
  rect_.positioned = true;
}

void MainWindow::OnWindowMenu() {
  // Only the about command acts; 0, meaning nothing chosen, and any other id are ignored.
  if (desktop_.TrackMenu(BuildWindowMenu(texts_)) == kAboutCommand) {
    desktop_.ShowAboutBox(texts_.Get("abouttext"), AboutText(version_));
  }
}

void MainWindow::OnExitRequest() {
  Report("msgdesk: exit request: the window ends");
  desktop_.EndRun();
}

// session_ended_ is set before EndRun, so the ShutDown that follows skips the shutdown steps.
void MainWindow::OnSessionEnd() {
  session_ended_ = true;
  desktop_.EndRun();
}

MenuModel MainWindow::CurrentTrayMenu() {
  store::LogSink log;
  // Launch entries are read and verified anew each time the menu is built.
  if (state_.logging_enabled()) log = [](std::string_view text) { LogLine(text); };
  return BuildTrayMenu(ReadLaunchEntries(launcher_.verify, log), texts_, bubble_hidden_);
}

void MainWindow::ShowTrayMenu() { RunTrayCommand(desktop_.TrackMenu(CurrentTrayMenu())); }

void MainWindow::RunTrayCommand(int command) {
  switch (command) {
    case kExitCommand:
      // Cancel leaves the window running. On OK the machine selection is stored first; a failed
      // write is only logged and the exit still happens.
      if (desktop_.AskOkCancel(texts_.Get("Exit"), texts_.Get("ExitTitle"))) {
        if (!store::WriteMachineSelection(state_.messages_ini(), machine_selection_)) {
          Log("could not store the machine selection in " + state_.messages_ini());
        }
        Report("msgdesk: exit chosen from the tray menu: the window ends");
        desktop_.EndRun();
      }
      return;
    case kHideBubbleCommand:
      SwitchBubble();
      return;
    case kViewCommand:
      Log("View message chosen from popup menu. Showing message viewer now!");
      ShowViewer();
      return;
    default:
      // Any other id is looked up as a launch entry, and its product starts only if the launcher
      // has a start function.
      if (std::optional<std::string> product = LaunchProductOf(command)) {
        if (launcher_.start) launcher_.start(*product);
      }
      return;  // an id from the registry outside these does nothing
  }
}

void MainWindow::SwitchBubble() {
  // The switch flips in memory first; when the write fails, the new state holds for this run only.
  bubble_hidden_ = !bubble_hidden_;
  Log(bubble_hidden_ ? "Disabling Bubble" : "Enabling bubble");
  if (!platform::WriteProfileString(state_.messages_ini(), platform::kMessagesIniSection, kHideBubbleWriteKey,
                                    bubble_hidden_ ? "true" : "false")) {
    Log("could not store the bubble's switch in " + state_.messages_ini());
  }
}

}  // namespace orn::shell
