// The desktop module's wiring, offscreen: the menus as drawn (banner, images,
// check mark, bold command), the about box, the tray's event mapping and
// limits, and the dispatcher that brings engine events to the window's
// thread. Screenshots go to the test output folder.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QThread>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "msgdesk/desktop/about_box.h"
#include "msgdesk/desktop/artwork.h"
#include "msgdesk/desktop/banner_menu.h"
#include "msgdesk/desktop/desktop_window.h"
#include "msgdesk/desktop/qt_host_dispatcher.h"
#include "msgdesk/desktop/tray_icon.h"
#include "msgdesk/shell/main_window.h"
#include "platform/folders.h"
#include "platform/testing/sandbox.h"

namespace orn::desktop {
namespace {

QApplication& Application() {
  static int argc = 1;
  static char name[] = "desktop_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* application = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *application;
}

void Save(QWidget& widget, const char* name) {
  const QString path = QString::fromStdString(platform::JoinPath(testing::OutputDir(), name));
  EXPECT_TRUE(widget.grab().save(path)) << path.toStdString();
}

TEST(DesktopWidgetsTest, TrayMenuShowsBannerImagesCheckAndBold) {
  Application();
  const shell::MenuModel model = {{1110, "Pellar", false}, {2311, "Bold command", false}, {},
                                  {shell::kViewCommand, "View messages", false},
                                  {shell::kHideBubbleCommand, "Hide the balloon", true}, {},
                                  {shell::kExitCommand, "Exit", false}};
  BannerMenu menu(model);
  menu.adjustSize();
  menu.show();
  QApplication::processEvents();
  const QList<QAction*> actions = menu.actions();
  ASSERT_EQ(actions.size(), 7);
  EXPECT_EQ(actions[0]->data().toInt(), 1110);
  EXPECT_FALSE(actions[0]->icon().isNull()) << "toolbar 191 has an image for 1110";
  EXPECT_TRUE(actions[1]->font().bold());
  EXPECT_FALSE(actions[0]->font().bold());
  EXPECT_TRUE(actions[2]->isSeparator());
  EXPECT_TRUE(actions[4]->isChecked());
  EXPECT_TRUE(actions[6]->icon().isNull()) << "no image for Exit in the toolbars";
  // Items leave room for the banner, which is drawn along the left edge.
  EXPECT_GE(menu.actionGeometry(actions[0]).left(), kBannerIndent);
  const QImage drawn = menu.grab().toImage();
  const QColor banner = drawn.pixelColor(8, 8);
  EXPECT_LT(banner.red(), 100) << "banner blue at the top-left";
  EXPECT_GT(banner.blue(), 100);
  const QColor background = drawn.pixelColor(drawn.width() - 3, drawn.height() / 2);
  EXPECT_NE(background, banner);
  // At a screen's scale of 2 (the test run with QT_SCALE_FACTOR=2) the
  // images are drawn for it, not enlarged.
  const qreal ratio = menu.devicePixelRatioF();
  EXPECT_EQ(actions[0]->icon().pixmap(QSize(16, 16), ratio).deviceIndependentSize(), QSizeF(16, 16));
  EXPECT_EQ(actions[0]->icon().pixmap(QSize(16, 16), ratio).devicePixelRatio(), ratio);
  Save(menu, ratio > 1 ? "tray_menu@2x.png" : "tray_menu.png");
}

// The artwork is drawn for the screen's device pixel ratio: at 2 it has
// twice the pixels and the detail of the drawing, not an enlargement.
TEST(DesktopWidgetsTest, ArtworkIsDrawnForTheDevicePixelRatio) {
  Application();
  const QPixmap sharp = CommandImage(1110, 2.0);
  EXPECT_EQ(sharp.size(), QSize(32, 32));
  EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
  const QImage enlarged = CommandImage(1110, 1.0).toImage().scaled(32, 32).convertToFormat(QImage::Format_ARGB32);
  EXPECT_NE(sharp.toImage().convertToFormat(QImage::Format_ARGB32), enlarged);
  const QPixmap banner = MenuBanner(2.0);
  EXPECT_EQ(banner.size(), QSize(48, 800));
  EXPECT_EQ(banner.devicePixelRatio(), 2.0);
  const QPixmap icon = ArtworkIcon("PLMR1").pixmap(QSize(16, 16), 2.0);
  EXPECT_EQ(icon.size(), QSize(32, 32));
  EXPECT_EQ(ArtworkIcon("PLMR1").pixmap(QSize(256, 256), 1.0).size(), QSize(256, 256)) << "any size";
}

// Every period fits the toolkit's timer: a "timeout" of 2,147,484 s or more
// must neither stop the tick (a negative interval) nor wrap to a short one.
TEST(DesktopWidgetsTest, TimerIntervalsFitTheToolkitsTimer) {
  using shell::WindowTimer;
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  const struct {
    WindowTimer timer;
    milliseconds period;
    int interval;
  } cases[] = {
      {WindowTimer::Notification, seconds(31), 31000},
      {WindowTimer::Notification, milliseconds(0), 10},  // as fast as the desktop allows
      {WindowTimer::HideAtStart, milliseconds(1), 1},
      {WindowTimer::Notification, seconds(2147483), 2147483000},
      {WindowTimer::Notification, seconds(2147484), 2147483647},
      {WindowTimer::Notification, seconds(4294968), 2147483647},
      {WindowTimer::DirectFetch, seconds(int64_t{1} << 40), 2147483647},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TimerInterval(c.timer, c.period), c.interval) << c.period.count() << " ms";
  }
}

TEST(DesktopWidgetsTest, AboutBoxShowsTheVersion) {
  Application();
  AboutBox box("About Message Center", shell::AboutText("1.0.0.4"), nullptr);
  box.show();
  QApplication::processEvents();
  EXPECT_EQ(box.objectName(), "169");
  EXPECT_EQ(box.windowTitle(), "About Message Center");
  auto* text = box.findChild<QLabel*>("1034");
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->text().startsWith("Pellar Message Center Version 1.0.0.4 \n"));
  auto* icon = box.findChild<QLabel*>("1036");
  ASSERT_NE(icon, nullptr);
  EXPECT_FALSE(icon->pixmap().isNull());
  Save(box, "about_box.png");
}

TEST(DesktopWidgetsTest, TrayReportsEventsAndCutsItsTexts) {
  Application();
  std::vector<uint32_t> events;
  int presses_reported = 0;
  DesktopTray tray({[&events](uint32_t event) { events.push_back(event); }, [&] { ++presses_reported; }, {},
                    [] {
                      return shell::MenuModel{{shell::kViewCommand, "View_Messages", false}, {},
                                              {shell::kHideBubbleCommand, "Hide", true}};
                    },
                    [&events](int command) { events.push_back(static_cast<uint32_t>(command)); }},
                   /*x11=*/true);
  QSystemTrayIcon& icon = tray.old_style_icon();
  emit icon.activated(QSystemTrayIcon::Trigger);
  emit icon.activated(QSystemTrayIcon::DoubleClick);
  emit icon.activated(QSystemTrayIcon::Context);
  emit icon.activated(QSystemTrayIcon::MiddleClick);
  emit icon.messageClicked();
  EXPECT_EQ(events, (std::vector<uint32_t>{0x202, 0x203, 0x205, 0x405}));
  EXPECT_EQ(presses_reported, 0) << "the rest of the press comes first";
  QApplication::processEvents();
  EXPECT_EQ(presses_reported, 1);

  // A modern tray's requests, at the place the host gives.
  events.clear();
  platform::StatusNotifierItem::Listener item = tray.ItemListener();
  item.activate(40, 12);
  EXPECT_EQ(tray.last_event_position(), QPoint(40, 12));
  item.context_menu(300, 20);
  EXPECT_EQ(tray.last_event_position(), QPoint(300, 20));
  EXPECT_EQ(events, (std::vector<uint32_t>{0x10001, 0x10002}));

  // The menu a modern tray draws: the entries with their images; a choice
  // runs after the host's call has been answered.
  const std::vector<platform::TrayMenuEntry> entries = item.menu();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].command, shell::kViewCommand);
  EXPECT_EQ(entries[0].label, "View_Messages");
  EXPECT_EQ(std::string(entries[0].image.begin(), entries[0].image.begin() + 4), "\x89PNG");
  EXPECT_TRUE(entries[1].separator);
  EXPECT_TRUE(entries[2].checked);
  events.clear();
  item.menu_chosen(shell::kViewCommand);
  EXPECT_TRUE(events.empty());
  QApplication::processEvents();
  EXPECT_EQ(events, (std::vector<uint32_t>{shell::kViewCommand}));

  tray.SetTip(std::string(200, 'x'));
  EXPECT_EQ(icon.toolTip().size(), 127);
  tray.SetIcon(shell::TrayImage::Resting);
  const QImage resting = icon.icon().pixmap(16, 16).toImage();
  tray.SetIcon(shell::TrayImage::NewMessages);
  EXPECT_NE(icon.icon().pixmap(16, 16).toImage(), resting);
  EXPECT_FALSE(ArtworkIcon("MESS").isNull());
  EXPECT_FALSE(ArtworkIcon("PLMR1").isNull());
  EXPECT_TRUE(ArtworkIcon("NONE").isNull());
}

TEST(DesktopWidgetsTest, EngineEventsArriveOnTheWindowThread) {
  QApplication& application = Application();
  QtHostDispatcher dispatcher(&application);
  std::atomic<bool> ran_on_main{false};
  std::thread worker([&] {
    dispatcher.Post([&] { ran_on_main = QThread::currentThread() == application.thread(); });
  });
  worker.join();
  EXPECT_FALSE(ran_on_main);  // not before the loop runs
  for (int i = 0; i < 50 && !ran_on_main; ++i) QApplication::processEvents();
  EXPECT_TRUE(ran_on_main);
}

// Work runs in the order each thread posted it, while the posting threads
// still run (as the engine's worker does): what they wrote before posting
// is seen whole by the window's thread (the thread sanitizer suite checks
// that this order is one it can see).
TEST(DesktopWidgetsTest, EngineEventsRunInOrderWhileTheirThreadsGoOn) {
  QApplication& application = Application();
  QtHostDispatcher dispatcher(&application);
  constexpr int kThreads = 3;
  constexpr int kPosts = 20;
  std::vector<std::string> seen[kThreads];
  std::atomic<int> ran{0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  const auto waiting = [&] { return ran < kThreads * kPosts && std::chrono::steady_clock::now() < deadline; };
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < kPosts; ++i) {
        // Long enough to live on the heap, written by this thread only.
        std::string text = "posted by worker " + std::to_string(t) + ", number " + std::to_string(i);
        dispatcher.Post([&, t, text] {
          seen[t].push_back(text);
          ++ran;
        });
      }
      // Still running while its work runs on the window's thread.
      while (waiting()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  }
  // Posted events only: the loop's own wake-up would order the threads by
  // itself, and hide from the thread sanitizer an order the dispatcher lacks.
  while (waiting()) {
    QCoreApplication::sendPostedEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (std::thread& worker : workers) worker.join();
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<size_t>(kPosts));
    for (int i = 0; i < kPosts; ++i) {
      EXPECT_EQ(seen[t][i], "posted by worker " + std::to_string(t) + ", number " + std::to_string(i));
    }
  }
}

}  // namespace
}  // namespace orn::desktop
