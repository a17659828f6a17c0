/*
 * Puts the toolkit-free MainWindow on a Qt desktop. DesktopWindow answers its WindowDesktop calls
 * with a tray icon, an announcer backed by the session's notification server, a viewer process and
 * one QTimer per timer kind. It passes each tray, viewer, menu and timer event back to the
 * attached MainWindow. Tray and timer events are dropped while no window is attached, but the
 * viewer's events assume one.
 */
#include "msgdesk/desktop/desktop_window.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QPalette>
#include <QMessageBox>
#include <QUrl>

#include <algorithm>
#include <limits>

#include "msgdesk/desktop/about_box.h"
#include "msgdesk/desktop/banner_menu.h"
#include "msgdesk/desktop/dialog_parent.h"
#include "msgdesk/shell/activity_log.h"
#include "platform/desktop/desktop_appearance.h"
#include "msgdesk/shell/tray_clicks.h"

namespace orn::desktop {
namespace {

// The shortest period the desktop's timers keep ("as fast as the system allows").
constexpr std::chrono::milliseconds kShortestPeriod{10};
// The longest a QTimer holds: its interval is an int of milliseconds (24.8 days).
constexpr std::chrono::milliseconds kLongestPeriod{std::numeric_limits<int>::max()};

// The icon our notifications carry: the installed theme's, else the
// program's own file beside it.
std::string NotificationIcon() {
  if (QIcon::hasThemeIcon(QStringLiteral("msgdesk"))) return "msgdesk";
  const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/msgdesk.svg");
  // With no theme icon, the file beside the program is given as a fully encoded file URL; with
  // neither, the answer is the empty string.
  if (QFileInfo::exists(beside)) return QUrl::fromLocalFile(beside).toString(QUrl::FullyEncoded).toStdString();
  return {};
}

// The desktop's colour scheme for the page, asked each time the viewer
// starts, so that it follows a change.
shell::ColorScheme PageColorScheme() {
  const QPalette palette = QGuiApplication::palette();
  // Dark when the window background is less light than its text, for example background 40 and
  // text 220; ChooseColorScheme weighs this against the desktop's stated preference.
  const bool palette_dark =
      palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
  return shell::ChooseColorScheme(platform::ReadPreferredColorScheme(), palette_dark);
}

// A file path as the browser's address; other addresses stay as they are.
std::string BrowserAddress(const std::string& address) {
  if (address.empty() || address.front() != '/') return address;
  return QUrl::fromLocalFile(QString::fromStdString(address)).toString(QUrl::FullyEncoded).toStdString();
}

}  // namespace

DesktopWindow::DesktopWindow(std::function<void(const std::string&)> report)
    : report_(std::move(report)),
      tray_({[this](uint32_t event) {
               // The event's position is kept first, so a menu the window opens in answer pops up
               // where the tray was clicked.
               menu_position_ = tray_.last_event_position();
               if (window_) window_->OnTrayEvent(event);
             },
             [this] {
               if (window_) window_->OnTrayPressReported();
             },
             [this](const std::string& line) { Tell(line); },
             [this] { return window_ ? window_->CurrentTrayMenu() : shell::MenuModel(); },
             [this](int command) {
               if (window_) window_->OnTrayMenuCommand(command);
             }},
            DesktopTray::ShowsOnX11()),
      announcer_(tray_, NotificationIcon(),
                 [this] {
                   if (window_) window_->ShowViewer();
                 }),
      notifications_(platform::ConnectSessionNotifications(announcer_.Listener())),
      viewer_(ViewerListener()) {
  // The announcer is built before the notification connection, in member order, yet that
  // connection needs the announcer's listener, so the server is handed over only now.
  announcer_.set_server(notifications_.get());
}

void DesktopWindow::Tell(const std::string& line) {
  report_("msgdesk: " + line);
  // The report always goes out; the log gets the line only when a window is attached and has
  // logging on.
  if (window_ && window_->logging_enabled()) shell::LogLine(line);
}

ViewerProcess::Listener DesktopWindow::ViewerListener() {
  ViewerProcess::Listener listener;
  listener.navigate = [this](const std::string& address, const shell::NavigationOrigin& origin) {
    window_->OnNavigation(address, origin);
  };
  listener.loaded = [this](bool ok, const std::string& address) {
    report_(std::string("msgdesk: the viewer ") + (ok ? "shows " : "could not load ") + address);
    if (on_page_loaded_) on_page_loaded_(ok, address);
  };
  listener.moved = [this](const shell::WindowRect& rect) {
    window_->OnWindowMoved(rect);
    PlaceDialogParent(rect);
  };
  listener.close_requested = [this] { window_->OnCloseRequested(); };
  listener.menu_requested = [this] {
    // The window menu opens at the cursor, since the viewer's request carries no position.
    menu_position_ = QCursor::pos();
    window_->OnWindowMenu();
  };
  listener.ended = [this] {
    report_("msgdesk: the viewer ended");
    window_->OnViewerEnded();
  };
  return listener;
}

void DesktopWindow::OnViewRequest() {
  if (window_) window_->OnTrayEvent(static_cast<uint32_t>(shell::TrayEvent::LeftDoubleClick));
}

QTimer& DesktopWindow::TimerFor(shell::WindowTimer timer) {
  // operator[] adds an empty slot on first use, so each timer kind gets one QTimer, made once and
  // reused by later starts.
  std::unique_ptr<QTimer>& slot = timers_[timer];
  if (!slot) {
    slot = std::make_unique<QTimer>();
    slot->setTimerType(Qt::CoarseTimer);
    connect(slot.get(), &QTimer::timeout, this, [this, timer] {
      // The old-style tray has no signal when it comes or goes: each tick
      // looks.
      if (timer == shell::WindowTimer::Notification) tray_.Refresh();
      if (window_) window_->OnTimer(timer);
    });
  }
  return *slot;
}

int TimerInterval(shell::WindowTimer timer, std::chrono::milliseconds period) {
  // HideAtStart may fire at once (0 ms), and the others wait at least 10 ms. For example,
  // Notification with 3 ms runs every 10 ms, and 30 days becomes 2147483647 ms.
  const std::chrono::milliseconds shortest =
      timer == shell::WindowTimer::HideAtStart ? std::chrono::milliseconds(0) : kShortestPeriod;
  return static_cast<int>(std::clamp(period, shortest, kLongestPeriod).count());
}

void DesktopWindow::StartTimer(shell::WindowTimer timer, std::chrono::milliseconds period) {
  TimerFor(timer).start(TimerInterval(timer, period));
}

void DesktopWindow::KillTimer(shell::WindowTimer timer) {
  // Stopping a kind that was never started creates no timer.
  if (auto found = timers_.find(timer); found != timers_.end()) found->second->stop();
}

std::chrono::milliseconds DesktopWindow::DoubleClickTime() const {
  return std::chrono::milliseconds(QApplication::doubleClickInterval());
}

void DesktopWindow::ShowWindow(const shell::WindowRect& rect, const shell::WindowRect& minimum) {
  if (!viewer_.running()) {
    // The viewer starts on first show with the current caption and colour scheme; one already
    // running is just shown again.
    if (!viewer_.Open(caption_, rect, minimum, PageColorScheme())) {
      report_("msgdesk: the viewer cannot be started");
      // Queued, so the MainWindow hears of the end after this call returns, not inside its own
      // ShowWindow call.
      QMetaObject::invokeMethod(this, [this] { window_->OnViewerEnded(); }, Qt::QueuedConnection);
      return;
    }
    // A newly opened viewer loads the last address set, including one set while it was closed.
    if (!page_address_.empty()) viewer_.Load(page_address_);
  }
  viewer_.Show();
}

void DesktopWindow::HideWindow() { viewer_.Close(); }

void DesktopWindow::LoadInBrowser(const std::string& address) {
  // Kept, so a viewer opened later shows the same page.
  page_address_ = BrowserAddress(address);
  viewer_.Load(page_address_);
}

int DesktopWindow::TrackMenu(const shell::MenuModel& menu) {
  BannerMenu popup(menu);
  // The menu opens at the last tray event or window-menu position, and the result is the chosen
  // command.
  return popup.Choose(menu_position_);
}

bool DesktopWindow::AskOkCancel(const std::string& text, const std::string& caption) {
  QMessageBox box(QMessageBox::Question, QString::fromStdString(caption), QString::fromStdString(text),
                  QMessageBox::Ok | QMessageBox::Cancel, DialogParent());
  box.setTextFormat(Qt::PlainText);
  // Plain text keeps markup in the message literal; only OK answers true.
  return box.exec() == QMessageBox::Ok;
}

void DesktopWindow::ShowAboutBox(const std::string& caption, const std::string& text) {
  AboutBox box(caption, text, DialogParent());
  box.exec();
}

// Makes the running event loop return 0.
void DesktopWindow::EndRun() { QCoreApplication::exit(0); }

}  // namespace orn::desktop
