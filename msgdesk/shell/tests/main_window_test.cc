// The main window's behaviour without the toolkit: a recording desktop
// stands in for the real one; the registry, messages.ini and the message
// folder are the sandbox's.
#include "msgdesk/shell/main_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "msgdesk/shell/activity_log.h"
#include "msgdesk/shell/tests/shell_test_support.h"
#include "msgdesk/viewer/message_viewer.h"
#include "platform/autostart.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/message_folder.h"
#include "platform/profile_file.h"
#include "platform/registry.h"
#include "platform/testing/registry_values.h"
#include "platform/testing/sandbox.h"
#include "platform/user_rights.h"

namespace orn::shell {
namespace {

namespace fs = std::filesystem;
using test_support::AutostartValue;
using test_support::ReadFileOrEmpty;
using std::chrono::milliseconds;

// Navigations the person started on the page.
constexpr NavigationOrigin kPersonsLink{NavigationKind::Link, true, true};
// Both flags after the kind are true here; NavigationsThePersonDidNotStartRunNoCommand turns one
// of them false, or uses a Redirect or Reload kind, and none of those run a command.
constexpr NavigationOrigin kPersonsForm{NavigationKind::Form, true, true};

// Passed to Initialise; the tests expect it back verbatim as the autostart value and in quotes on
// the Exec line of the autostart entry.
constexpr const char* kProgram = "/opt/orn/bin/msgdesk";

// Keeps only the last icon resource name and tip, so a test reads the tray's final state.
class RecordingTray final : public TrayIconControl {
 public:
  void SetIcon(TrayImage image) override { icon = ResourceName(image); }
  void SetTip(const std::string& text) override { tip = text; }
  std::string icon;
  std::string tip;
};

// Counts the withdrawals of the window's announcements.
class RecordingAnnouncements final : public AnnouncementControl {
 public:
  AnnouncementPath path() const override { return AnnouncementPath::TrayBalloon; }
  // Reports every announcement as done with true at once, so none stays pending.
  void Announce(const Announcement&, AnnouncementDone done) override { done(true, {}); }
  void Retire(const std::vector<std::string>&) override {}
  void WithdrawAll() override { ++withdrawals; }
  int withdrawals = 0;
};

// Records what the window asks of the desktop, one line each.
class RecordingDesktop final : public WindowDesktop {
 public:
  // Records each start as "timer <WindowTimer as int> <period in ms>" and keeps the timer as
  // running; starting it again replaces its period.
  void StartTimer(WindowTimer timer, milliseconds period) override {
    Say("timer " + std::to_string(static_cast<int>(timer)) + " " + std::to_string(period.count()));
    running_timers[timer] = period;
  }
  // Stopping a timer records no line, so line lists show starts but never stops; only
  // running_timers reveals a kill.
  void KillTimer(WindowTimer timer) override { running_timers.erase(timer); }
  // TrayEventSequences expects this 400 ms as the period of the tray-click timer.
  milliseconds DoubleClickTime() const override { return milliseconds(400); }
  void SetCaption(const std::string& text) override { caption = text; }
  // The line reads "show x,y WxH min WxH" with " centred" after the size when positioned is false,
  // e.g. an unpositioned {0,0,645,228} with minimum 645x228 gives "show 0,0 645x228 centred min
  // 645x228".
  void ShowWindow(const WindowRect& rect, const WindowRect& minimum) override {
    Say("show " + std::to_string(rect.x) + "," + std::to_string(rect.y) + " " + std::to_string(rect.width) + "x" +
        std::to_string(rect.height) + (rect.positioned ? "" : " centred") + " min " + std::to_string(minimum.width) +
        "x" + std::to_string(minimum.height));
  }
  void HideWindow() override { Say("hide"); }
  void LoadInBrowser(const std::string& address) override { Say("load " + address); }
  void ReloadBrowser() override { Say("reload"); }
  TrayIconControl& tray() override { return tray_icon; }
  AnnouncementControl& announcements() override { return announced; }
  void AddTrayIcon() override { Say("tray add"); }
  void DeleteTrayIcon() override { Say("tray delete"); }
  // Writes the whole menu as one line, " -" for a separator and " id:label" otherwise with "*"
  // when checked, then returns menu_choice as the pick.
  int TrackMenu(const MenuModel& menu) override {
    std::string line = "menu";
    for (const MenuItem& item : menu) {
      line += item.separator() ? " -" : " " + std::to_string(item.id) + ":" + item.label + (item.checked ? "*" : "");
    }
    Say(line);
    return menu_choice;
  }
  // Returns answer_ok, so the test decides whether the confirmation is accepted.
  bool AskOkCancel(const std::string& text, const std::string& caption_text) override {
    Say("ask " + caption_text + ": " + text);
    return answer_ok;
  }
  void ShowAboutBox(const std::string& caption_text, const std::string& text) override {
    Say("about " + caption_text + ": " + text);
  }
  void EndRun() override { Say("end"); }

  void Say(const std::string& line) { lines.push_back(line); }
  // The lines recorded since the last call.
  std::vector<std::string> Take() { return std::exchange(lines, {}); }
  // True when any line not yet taken begins with prefix; rfind with position 0 can only match at
  // the start.
  bool Saw(const std::string& prefix) const {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  }

  RecordingTray tray_icon;
  RecordingAnnouncements announced;
  std::string caption;
  std::map<WindowTimer, milliseconds> running_timers;
  // Lines recorded since the last Take, in call order.
  std::vector<std::string> lines;
  int menu_choice = 0;
  bool answer_ok = true;
};

// Logs each hook by name; NotificationTick also rearms the notification timer through the window
// when rearm_with is positive, so the desktop's running_timers shows the new period.
class RecordingHooks final : public MainWindowHooks {
 public:
  void WindowStarted(MainWindowServices&) override { calls.push_back("started"); }
  void NotificationTick(MainWindowServices& window) override {
    calls.push_back("tick");
    if (rearm_with.count() > 0) window.RearmNotificationTimer(rearm_with);
  }
  void DirectFetch(MainWindowServices&) override { calls.push_back("fetch"); }
  void WindowEnding(MainWindowServices&) override { calls.push_back("ending"); }
  std::vector<std::string> calls;
  milliseconds rearm_with{0};
};

class RecordingCommands final : public WindowCommands {
 public:
  bool RunPreferences(MainWindowServices& window) override {
    // Records which branch the window's rights choose, so a test compares against
    // MayWriteMachineSettings instead of the machine it runs on; answer is what the dialog reports
    // back.
    calls.push_back(window.is_administrator() ? "preferences" : "admin");
    return answer;
  }
  void OpenHelp(const std::string& file) override { calls.push_back("help " + file); }
  void ShowPrivacyText(MainWindowServices&) override { calls.push_back("privacy"); }
  std::vector<std::string> calls;
  bool answer = true;
};

// Runs posted work at once on the caller's thread, so whatever the window posts has finished
// before the call returns.
class NoDispatcher final : public platform::HostDispatcher {
 public:
  void Post(std::function<void()> work) override { work(); }
};

using orn::testing::SetMachineString;
using orn::testing::SetUserString;

// Reads a current-user string of up to 128 characters; the value stays "(none)" when the key does
// not open.
std::string UserString(const std::string& key_path, const std::string& name) {
  platform::RegistryKey key;
  std::string value = "(none)";
  if (platform::RegistryKey::Open(platform::Hive::CurrentUser, key_path, platform::RegAccess::Read, &key) ==
      platform::RegStatus::Ok) {
    (void)key.ReadString(name, 128, &value);
  }
  return value;
}

// Reads a key from the section the window uses in the current messages.ini, "(none)" when the key
// is absent.
std::string MessagesIni(const std::string& key) {
  return platform::ReadProfileString(platform::MessageFolderLayout::Current().messages_ini, "ORN", key, "(none)", 512);
}

class MainWindowTest : public ::testing::Test {
 protected:
  // Seeds the machine-wide texts the window uses for its caption, tip, menu items, exit prompt and
  // about text, then creates the message folder; the loop tests call SetUp again after each fresh
  // Sandbox so every case starts with the same texts and folder.
  void SetUp() override {
    for (auto [name, text] : std::map<std::string, std::string>{{"Title", "Message Center"},
                                                                {"View", "Open messages"},
                                                                {"SettingsHideBubble", "Hide balloon"},
                                                                {"MenuExit", "Exit"},
                                                                {"Exit", "Really end?"},
                                                                {"ExitTitle", "Ending"},
                                                                {"abouttext", "About..."}}) {
      SetMachineString(texts::kTextKey, name, text);
    }
    ASSERT_TRUE(platform::CreateFolders(platform::MessageFolderPath()).ok());
  }

  // Starts the window; the recorded lines of the start are kept in start_.
  void Start(bool open_viewer) {
    window_.Initialise(kProgram, open_viewer);
    // Take empties the desktop's lines, so later Take calls hold only what happened after the
    // start.
    start_ = desktop_.Take();
  }

  void WriteMessagesIni(const std::string& content) {
    ASSERT_TRUE(platform::WriteFileAtomically(platform::MessageFolderLayout::Current().messages_ini, content).ok());
  }

  testing::Sandbox sandbox_;
  RecordingDesktop desktop_;
  RecordingHooks hooks_;
  RecordingCommands commands_;
  NoDispatcher dispatcher_;
  std::vector<std::string> verified_;
  std::vector<std::string> launched_;
  MainWindow window_{{desktop_,
                      hooks_,
                      commands_,
                      dispatcher_,
                      {[] {},
                       [this](std::string_view product) {
                         verified_.emplace_back(product);
                         return product != "'Projectel'";
                       },
                       [this](const std::string& product) { launched_.push_back(product); }},
                      "1.0.0.4",
                      {}}};
  std::vector<std::string> start_;
};

// Exact match on a whole line, unlike Saw's prefix test.
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// With no view switch the window rests in the tray: no show line, the tray icon and tip are set,
// and the stored timeout of 5 becomes the second timer's 5000 ms.
TEST_F(MainWindowTest, StartWithoutTheViewSwitchRestsInTheTray) {
  SetMachineString("SOFTWARE\\ORN\\Messaging", "timeout", "5");
  Start(/*open_viewer=*/false);
  EXPECT_EQ(desktop_.caption, "Message Center");
  EXPECT_EQ(desktop_.tray_icon.icon, "PLMR1");
  EXPECT_EQ(desktop_.tray_icon.tip, "Message Center");
  EXPECT_TRUE(Contains(start_, "tray add"));
  EXPECT_TRUE(Contains(start_, "timer 1 1"));
  EXPECT_TRUE(Contains(start_, "timer 2 5000"));
  EXPECT_TRUE(Contains(start_, "timer 9 60000"));
  EXPECT_FALSE(std::any_of(start_.begin(), start_.end(), [](const std::string& l) { return l.rfind("show", 0) == 0; }));
  EXPECT_EQ(hooks_.calls, std::vector<std::string>{"started"});
  EXPECT_EQ(AutostartValue(), kProgram);
  EXPECT_NE(ReadFileOrEmpty(platform::AutostartEntryPath("msgdesk")).find("Exec=\"/opt/orn/bin/msgdesk\""),
            std::string::npos);

  // Firing HideAtStart records only a hide and leaves that timer no longer running, while the
  // viewer stays closed.
  window_.OnTimer(WindowTimer::HideAtStart);
  EXPECT_EQ(desktop_.Take(), std::vector<std::string>{"hide"});
  EXPECT_FALSE(desktop_.running_timers.count(WindowTimer::HideAtStart));
  EXPECT_FALSE(window_.viewer_open());
}

// Complete saved geometry is shown as is, with 645x228 as the minimum; the 1 ms first timer is
// absent here, and with no timeout seeded the second timer runs at 31000 ms.
TEST_F(MainWindowTest, StartWithTheViewSwitchShowsThePageAtTheSavedPlace) {
  for (auto [name, value] : {std::pair{"width", "700"}, {"height", "400"}, {"x", "30"}, {"y", "40"}}) {
    SetUserString(kGeometryKey, name, value);
  }
  Start(/*open_viewer=*/true);
  EXPECT_TRUE(window_.viewer_open());
  EXPECT_TRUE(Contains(start_, "load " + viewer::InstalledPageFiles().page_path)) << ::testing::PrintToString(start_);
  EXPECT_TRUE(Contains(start_, "show 30,40 700x400 min 645x228"));
  EXPECT_FALSE(Contains(start_, "timer 1 1"));
  EXPECT_TRUE(Contains(start_, "timer 2 31000"));
  EXPECT_TRUE(fs::exists(viewer::InstalledPageFiles().page_path));
}

// A saved width of 0, or a missing y, falls back to an unpositioned 645x228 at 0,0; a complete set
// is used even with a negative x, so -5,12 is shown as saved.
TEST_F(MainWindowTest, SavedGeometryIsUsedOnlyWhenCompleteWithAWidth) {
  const struct {
    std::map<std::string, std::string> saved;
    std::string shown;
  } cases[] = {
      {{{"width", "0"}, {"height", "400"}, {"x", "30"}, {"y", "40"}}, "show 0,0 645x228 centred min 645x228"},
      {{{"width", "700"}, {"height", "400"}, {"x", "30"}}, "show 0,0 645x228 centred min 645x228"},
      {{{"width", "800"}, {"height", "500"}, {"x", "-5"}, {"y", "12"}}, "show -5,12 800x500 min 645x228"},
  };
  for (const auto& c : cases) {
    // Each case gets its own Sandbox, seeded again by SetUp, and its own desktop, so one case's
    // geometry and lines never mix with another's.
    testing::Sandbox sandbox;
    SetUp();
    for (const auto& [name, value] : c.saved) SetUserString(kGeometryKey, name, value);
    RecordingDesktop desktop;
    MainWindow window({desktop, hooks_, commands_, dispatcher_, {}, "1", {}});
    window.Initialise(kProgram, /*open_viewer=*/true);
    EXPECT_TRUE(Contains(desktop.Take(), c.shown)) << c.shown;
    window.ShutDown();
  }
}

// An exit request here ends the run without asking; ShutDown then hides, deletes the tray icon,
// calls WindowEnding last, stops every timer, removes the autostart value and entry and saves the
// last moved rectangle.
TEST_F(MainWindowTest, ShutDownRemovesAutostartAndSavesWhereTheWindowWas) {
  WriteMessagesIni("[ORN]\r\nlog=yes\r\n");
  Start(/*open_viewer=*/false);
  window_.OnWindowMoved({12, 34, 900, 500, true});
  window_.OnExitRequest();
  EXPECT_EQ(desktop_.Take(), std::vector<std::string>{"end"});  // no confirmation
  window_.ShutDown();
  EXPECT_EQ(desktop_.Take(), (std::vector<std::string>{"hide", "tray delete"}));
  EXPECT_EQ(hooks_.calls.back(), "ending");
  EXPECT_TRUE(desktop_.running_timers.empty());
  EXPECT_EQ(AutostartValue(), "(none)");
  EXPECT_FALSE(fs::exists(platform::AutostartEntryPath("msgdesk")));
  EXPECT_EQ(UserString(kGeometryKey, "width"), "900");
  EXPECT_EQ(UserString(kGeometryKey, "height"), "500");
  EXPECT_EQ(UserString(kGeometryKey, "x"), "12");
  EXPECT_EQ(UserString(kGeometryKey, "y"), "34");
  // With log=yes the exit banner is written during ShutDown.
  EXPECT_NE(ReadFileOrEmpty(ActivityLogPath()).find("Exited Program"), std::string::npos);

  // The next start writes the autostart value and entry again.
  MainWindow next({desktop_, hooks_, commands_, dispatcher_, {}, "1", {}});
  // A new window in the same sandbox writes the autostart value and entry again, so ShutDown's
  // removal lasts only until the next start.
  next.Initialise(kProgram, false);
  EXPECT_EQ(AutostartValue(), kProgram);
  EXPECT_TRUE(fs::exists(platform::AutostartEntryPath("msgdesk")));
}

// A logoff ends the process without the shutdown steps: the autostart
// value and entry stay, so the program starts again at the next logon.
TEST_F(MainWindowTest, TheSessionEndingKeepsTheAutostartEntry) {
  WriteMessagesIni("[ORN]\r\nlog=yes\r\n");
  Start(/*open_viewer=*/false);
  window_.OnWindowMoved({12, 34, 900, 500, true});
  window_.OnSessionEnd();
  EXPECT_EQ(desktop_.Take(), std::vector<std::string>{"end"});
  window_.ShutDown();
  // ShutDown still hides, removes the tray icon, calls WindowEnding and stops the timers after a
  // session end.
  EXPECT_EQ(desktop_.Take(), (std::vector<std::string>{"hide", "tray delete"}));
  EXPECT_EQ(hooks_.calls.back(), "ending");
  EXPECT_TRUE(desktop_.running_timers.empty());
  EXPECT_EQ(AutostartValue(), kProgram);
  EXPECT_TRUE(fs::exists(platform::AutostartEntryPath("msgdesk")));
  // No geometry is saved and no exit banner is logged after a session end, even though the window
  // was moved.
  EXPECT_EQ(UserString(kGeometryKey, "width"), "(none)");
  EXPECT_EQ(ReadFileOrEmpty(ActivityLogPath()).find("Exited Program"), std::string::npos);
}

// Without OnWindowMoved, ShutDown writes no geometry, so whatever was saved before stays (here
// nothing).
TEST_F(MainWindowTest, AWindowNeverPlacedKeepsTheSavedGeometry) {
  Start(/*open_viewer=*/false);
  window_.ShutDown();
  EXPECT_EQ(UserString(kGeometryKey, "width"), "(none)");
}

TEST_F(MainWindowTest, ShowHideAndTheViewerEndingOnItsOwn) {
  Start(/*open_viewer=*/false);
  window_.ShowViewer();
  std::vector<std::string> lines = desktop_.Take();
  EXPECT_TRUE(Contains(lines, "load " + viewer::InstalledPageFiles().page_path));
  EXPECT_TRUE(window_.viewer_open());

  // A second request while open refreshes nothing and only brings it forward.
  window_.ShowViewer();
  // The window was never moved and no geometry was saved, so the show uses the centred default
  // rectangle.
  EXPECT_EQ(desktop_.Take(), std::vector<std::string>{"show 0,0 645x228 centred min 645x228"});

  window_.OnCloseRequested();
  EXPECT_EQ(desktop_.Take(), std::vector<std::string>{"hide"});
  EXPECT_FALSE(window_.viewer_open());
  window_.OnCloseRequested();  // closing a hidden window changes nothing else
  // Each close request hides once more, even on a hidden window.
  EXPECT_EQ(desktop_.Take(), std::vector<std::string>{"hide"});

  window_.ShowViewer();
  desktop_.Take();
  window_.OnViewerEnded();  // crashed or killed: counts as hidden
  EXPECT_FALSE(window_.viewer_open());
  window_.OnViewerEnded();
  // Across both ends exactly one hide is recorded.
  EXPECT_EQ(desktop_.Take(), std::vector<std::string>{"hide"});
}

// Each case replays raw tray event codes into a fresh window. A first 0x202 only starts the
// tray-click timer for the double-click time, and the menu appears when that timer fires with no
// 0x203 in between; after 0x203 the firing shows nothing and the viewer opens. 0x405 and the two
// modern codes act at once, and 0x202 after 0x405 starts no timer.
TEST_F(MainWindowTest, TrayEventSequences) {
  // The fixed menu with no launch entries: view item, balloon switch, separator, exit.
  const std::string menu = "menu 1113:Open messages 137:Hide balloon - 102:Exit";
  const struct {
    const char* name;
    std::vector<uint32_t> events;
    bool timer_runs_out;
    bool viewer_opens;
    bool menu_shows;
  } cases[] = {
      {"single click", {0x202}, true, false, true},
      {"double click", {0x202, 0x203}, true, true, false},
      {"two singles reported as a double", {0x202, 0x202, 0x203}, true, true, false},
      {"right click", {0x205}, false, false, true},
      {"balloon click", {0x405}, false, true, false},
      // A press on the icon while the balloon shows: only the balloon's click.
      {"icon under the balloon", {0x405, 0x202}, false, true, false},
      {"modern tray's primary activation", {0x10001}, false, true, false},
      {"modern tray's context request", {0x10002}, false, false, true},
      {"other events", {0x200, 0x201, 0x204}, false, false, false},
  };
  for (const auto& c : cases) {
    testing::Sandbox sandbox;
    SetUp();
    RecordingDesktop desktop;
    MainWindow window({desktop, hooks_, commands_, dispatcher_, {}, "1", {}});
    window.Initialise(kProgram, false);
    desktop.Take();
    for (uint32_t event : c.events) window.OnTrayEvent(event);
    // Checked before the timer fires: the click timer runs for 400 ms and the menu is still
    // absent.
    if (c.events.front() == 0x202) {
      EXPECT_EQ(desktop.running_timers[WindowTimer::TrayClick], milliseconds(400)) << c.name;
      EXPECT_FALSE(desktop.Saw("menu")) << c.name << ": the menu waits for the double-click time";
    }
    if (c.timer_runs_out) window.OnTimer(WindowTimer::TrayClick);
    // In every case, after any firing, the click timer is no longer running.
    EXPECT_FALSE(desktop.running_timers.count(WindowTimer::TrayClick)) << c.name;
    EXPECT_EQ(window.viewer_open(), c.viewer_opens) << c.name;
    EXPECT_EQ(Contains(desktop.lines, menu), c.menu_shows) << c.name << ::testing::PrintToString(desktop.lines);
    window.ShutDown();
  }
}

// Once the press under the balloon has been reported, the next click on the
// icon is a click of its own again; opening the viewer withdraws the
// announcements, whose messages it now shows.
TEST_F(MainWindowTest, ClicksAfterTheBalloonAndWithdrawals) {
  Start(false);
  window_.OnTrayEvent(0x405);
  EXPECT_EQ(desktop_.announced.withdrawals, 2) << "one at the start, one as the viewer opens";
  // After the reported press the next 0x202 is an ordinary click again: it starts the click timer,
  // and its firing shows the menu.
  window_.OnTrayPressReported();
  window_.OnCloseRequested();
  desktop_.Take();
  window_.OnTrayEvent(0x202);
  EXPECT_TRUE(desktop_.running_timers.count(WindowTimer::TrayClick));
  window_.OnTimer(WindowTimer::TrayClick);
  EXPECT_TRUE(desktop_.Saw("menu"));
}

TEST_F(MainWindowTest, LaunchEntriesOfTheMenu) {
  const std::string key = kLaunchesKey;
  // Entry 1: offered; 2: Verify says no; 3: foreign id; 4: 1110 in another
  // language; 6 never read (5 is missing).
  for (auto [name, value] : std::map<std::string, std::string>{
           {"Launch1Text", "Linkwell"}, {"Launch1Param", "'ORN Linkwell'"}, {"ID1", "1111"},
           {"Launch2Text", "Projectel"}, {"Launch2Param", "'Projectel'"}, {"ID2", "1112"},
           {"Launch3Text", "Other"}, {"Launch3Param", "'Other'"}, {"ID3", "4242"},
           {"Launch4Text", "Pellar starten"}, {"Launch4Param", "'Pellar'"}, {"ID4", "1110"},
           {"Launch6Text", "Beyond a gap"}, {"Launch6Param", "'Pellar'"}, {"ID6", "1110"}}) {
    SetMachineString(key, name, value);
  }
  Start(false);
  // Entries are read in number order and each parameter goes to the verify callback; the refused
  // second entry is left out, the foreign id and the other-language entry stay, and reading stops
  // at the missing fifth, so the sixth is never verified.
  window_.OnTrayEvent(0x205);
  EXPECT_EQ(desktop_.Take(), std::vector<std::string>{"menu 1111:Linkwell 4242:Other 1110:Pellar starten - "
                                                      "1113:Open messages 137:Hide balloon - 102:Exit"});
  EXPECT_EQ(verified_, (std::vector<std::string>{"'ORN Linkwell'", "'Projectel'", "'Other'", "'Pellar'"}));

  // The command id decides what runs, not the label.
  for (int choice : {1110, 1111, 4242}) {
    desktop_.menu_choice = choice;
    window_.OnTrayEvent(0x205);
  }
  // Id 1110 runs the fourth entry's parameter and 1111 the first's; 4242 is shown in the menu but
  // launches nothing.
  EXPECT_EQ(launched_, (std::vector<std::string>{"'Pellar'", "'ORN Linkwell'"}));
}

// Without the launches key only the fixed items remain, and with logging on the failed read is
// written to the activity log.
TEST_F(MainWindowTest, NoLaunchesKeyLeavesTheFixedItemsAndLogs) {
  WriteMessagesIni("[ORN]\r\nlog=yes\r\n");
  Start(false);
  window_.OnTrayEvent(0x205);
  EXPECT_EQ(desktop_.Take(), std::vector<std::string>{"menu 1113:Open messages 137:Hide balloon - 102:Exit"});
  EXPECT_NE(ReadFileOrEmpty(ActivityLogPath()).find(" - faled to get launches from registry\r\n"), std::string::npos);
}

// hideBubble=TRUE counts as hidden at start; each pick of the balloon command flips the state and
// writes lower-case "false" or "true". The "*" mark shows the state before the pick, and the log
// holds the hidden note, then the enabling note, then the disabling note.
TEST_F(MainWindowTest, TheBalloonSwitchWritesMessagesIni) {
  WriteMessagesIni("[ORN]\r\nlog=yes\r\nhideBubble=TRUE\r\n");
  Start(false);
  EXPECT_TRUE(window_.bubble_hidden());
  desktop_.menu_choice = kHideBubbleCommand;
  window_.OnTrayEvent(0x205);
  EXPECT_TRUE(desktop_.Take().front().find("137:Hide balloon*") != std::string::npos);
  EXPECT_FALSE(window_.bubble_hidden());
  EXPECT_EQ(MessagesIni("hidebubble"), "false");
  window_.OnTrayEvent(0x205);
  EXPECT_TRUE(window_.bubble_hidden());
  EXPECT_EQ(MessagesIni("hidebubble"), "true");
  const std::string log = ReadFileOrEmpty(ActivityLogPath());
  const size_t hidden = log.find(" - bubble hidden\r\n");
  const size_t enabling = log.find(" - Enabling bubble\r\n");
  const size_t disabling = log.find(" - Disabling Bubble\r\n");
  EXPECT_TRUE(hidden < enabling && enabling < disabling && disabling != std::string::npos) << log;
}

// Picking exit from the menu asks first, and a refusal writes nothing to messages.ini; after a
// form navigation carrying msel=1234 and an accepted exit, otherMTMandOS holds 1234.
TEST_F(MainWindowTest, ExitAsksFirst) {
  Start(false);
  desktop_.menu_choice = kExitCommand;
  desktop_.answer_ok = false;
  window_.OnTrayEvent(0x205);
  EXPECT_EQ(desktop_.Take().back(), "ask Ending: Really end?");
  EXPECT_EQ(MessagesIni("otherMTMandOS"), "(none)");

  desktop_.answer_ok = true;
  window_.OnNavigation("file://" + viewer::InstalledPageFiles().page_path + "?refresh=1&msel=1234", kPersonsForm);
  window_.OnTrayEvent(0x205);
  EXPECT_EQ(desktop_.Take().back(), "end");
  EXPECT_EQ(MessagesIni("otherMTMandOS"), "1234");
}

// The notification tick rearms with 7000 ms through the services; OnPopNow runs the same tick
// hook, and the direct-fetch timer calls DirectFetch and restarts with kFetchPeriod.
TEST_F(MainWindowTest, TimersAndPopNowReachTheHooks) {
  Start(false);
  hooks_.rearm_with = milliseconds(7000);
  window_.OnTimer(WindowTimer::Notification);
  EXPECT_EQ(desktop_.running_timers[WindowTimer::Notification], milliseconds(7000));
  window_.OnPopNow();
  window_.OnTimer(WindowTimer::DirectFetch);
  EXPECT_EQ(desktop_.running_timers[WindowTimer::DirectFetch], kFetchPeriod);
  EXPECT_EQ(hooks_.calls, (std::vector<std::string>{"started", "tick", "tick", "fetch"}));
}

// ok hides the viewer, pref and the settings link both call RunPreferences, the true answer makes
// the browser load the pref address, and delete reloads the page.
TEST_F(MainWindowTest, PageCommandsReachTheWindow) {
  Start(true);
  const std::string page = "file://" + viewer::InstalledPageFiles().page_path;
  window_.OnNavigation(page + "?ok=OK&msel=this", kPersonsForm);
  EXPECT_FALSE(window_.viewer_open());
  EXPECT_TRUE(Contains(desktop_.Take(), "hide"));

  window_.ShowViewer();
  desktop_.Take();
  commands_.answer = true;  // the dialog did not end with OK: the browser loads the address
  window_.OnNavigation(page + "?pref=Preferences&msel=this", kPersonsForm);
  window_.OnNavigation("launch:settings,", kPersonsLink);
  // RunPreferences records the branch the window's rights choose, so the expectation follows the
  // machine's write rights.
  const std::string asked = platform::MayWriteMachineSettings() ? "preferences" : "admin";
  EXPECT_EQ(commands_.calls, (std::vector<std::string>{asked, asked}));
  EXPECT_TRUE(Contains(desktop_.Take(), "load " + page + "?pref=Preferences&msel=this"));

  window_.OnNavigation(page + "?delete=Delete&msel=this", kPersonsForm);
  EXPECT_TRUE(Contains(desktop_.Take(), "reload"));
}

// What the browser stopped without the person's own click carries nothing
// out: a script's launch, its form posts, redirects, reloads and frames.
TEST_F(MainWindowTest, NavigationsThePersonDidNotStartRunNoCommand) {
  WriteMessagesIni("[ORN]\r\nlog=yes\r\n");
  Start(true);
  desktop_.Take();
  // Only the log written after this point is checked, so start banners do not count.
  const size_t started = ReadFileOrEmpty(ActivityLogPath()).size();
  const std::string page = "file://" + viewer::InstalledPageFiles().page_path;
  const struct {
    std::string address;
    NavigationOrigin origin;
  } cases[] = {
      {"launch:settings,", {NavigationKind::Link, true, false}},
      {page + "?pref=Preferences&msel=this", {NavigationKind::Form, true, false}},
      {page + "?ok=OK&msel=this", {NavigationKind::Redirect, true, false}},
      {page + "?delete=Delete&chk1=on&msel=this", {NavigationKind::Reload, true, true}},
      {"launch:settings,", {NavigationKind::Link, false, true}},
  };
  for (const auto& c : cases) {
    window_.OnNavigation(c.address, c.origin);
    EXPECT_EQ(desktop_.Take(), std::vector<std::string>{}) << c.address;
  }
  EXPECT_TRUE(commands_.calls.empty());
  EXPECT_TRUE(window_.viewer_open());
  EXPECT_EQ(MessagesIni("otherMTMandOS"), "(none)");
  const std::string log = ReadFileOrEmpty(ActivityLogPath()).substr(started);
  EXPECT_NE(log.find(" - URL not started by the user, ignored -- launch:settings,\r\n"), std::string::npos) << log;
  // None of these navigations reach the filter that logs "URL for app"; they are turned away
  // before it.
  EXPECT_EQ(log.find("URL for app"), std::string::npos) << "never filtered: " << log;
}

// OnWindowMenu shows a menu with only the about item, and choosing it shows AboutText built from
// the version given at construction.
TEST_F(MainWindowTest, TheWindowMenuOpensTheAboutBox) {
  Start(false);
  desktop_.menu_choice = kAboutCommand;
  window_.OnWindowMenu();
  EXPECT_EQ(desktop_.Take(), (std::vector<std::string>{"menu 16:About...", "about About...: " + AboutText("1.0.0.4")}));
  EXPECT_EQ(AboutText("1.0.0.4").rfind("Pellar Message Center Version 1.0.0.4 \n", 0), 0u);
}

}  // namespace
}  // namespace orn::shell
