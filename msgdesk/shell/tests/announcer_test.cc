// Announcements without a desktop: a recording notification server and a
// recording old-style tray stand in for the real ones.
#include "msgdesk/shell/announcer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgdesk/shell/tray_kind.h"

namespace orn::shell {
namespace {

using ::testing::ElementsAre;

// Fake notification server. Send records each notification and keeps its completion callback, so
// the test decides when and how the server answers. Close records the ids it was asked to close.
class RecordingServer final : public platform::DesktopNotifications {
 public:
  bool ServerAvailable() const override { return available; }
  void Send(const platform::DesktopNotification& notification, SendDone done) override {
    sent.push_back(notification);
    answers.push_back(std::move(done));
  }
  void Close(uint32_t id) override { closed.push_back(id); }

  bool available = true;
  std::vector<platform::DesktopNotification> sent;
  std::vector<SendDone> answers;
  std::vector<uint32_t> closed;
};

// Fake old-style tray that records balloons as "title|text". shows_balloons decides whether the
// announcer may choose it.
class RecordingBalloonTray final : public BalloonTray {
 public:
  bool CanShowBalloon() override { return shows_balloons; }
  void ShowBalloon(const std::string& title, const std::string& text) override {
    balloons.push_back(title + "|" + text);
  }
  bool shows_balloons = false;
  std::vector<std::string> balloons;
};

// The fields go in order app name, summary, body, action label, urgency, documents, as the first
// test's checks confirm.
Announcement Make(std::vector<std::string> documents, bool urgent = false) {
  return {"Message Center", "New support messages", "Disk almost full\n", "View Messages", urgent,
          std::move(documents)};
}

class AnnouncerTest : public ::testing::Test {
 protected:
  // Every fixture test starts with the recording server set, so the server path applies unless a
  // test marks it unavailable.
  AnnouncerTest() { announcer_.set_server(&server_); }

  // Announces and records the answer; the server answers with id (0: a
  // failure).
  void AnnounceAnswered(const Announcement& announcement, uint32_t id) {
    announcer_.Announce(announcement, [this](bool shown, const std::string& failure) {
      answers_.push_back(shown ? "shown" : "not shown: " + failure);
    });
    // Confirms a callback was captured before back() is used on the list.
    ASSERT_FALSE(server_.answers.empty());
    // Answers at once. Id 0 comes with the failure text "no reply", which the announcer passes on
    // as "not shown".
    server_.answers.back()(id, id == 0 ? "no reply" : "");
  }

  RecordingServer server_;
  RecordingBalloonTray tray_;
  int viewer_opened_ = 0;
  // Declared after server_ and tray_ because it holds the tray: the tray is built before it and
  // destroyed after it. The callback counts viewer openings.
  Announcer announcer_{tray_, "msgdesk", [this] { ++viewer_opened_; }};
  std::vector<std::string> answers_;
};

TEST(AnnouncementPathTest, ServerFirstThenTheOldStyleBalloonThenNone) {
  // An available server wins whatever the tray can do. The balloon is used only without a server,
  // and None when neither is there.
  EXPECT_EQ(ChooseAnnouncementPath(true, true), AnnouncementPath::NotificationServer);
  EXPECT_EQ(ChooseAnnouncementPath(true, false), AnnouncementPath::NotificationServer);
  EXPECT_EQ(ChooseAnnouncementPath(false, true), AnnouncementPath::TrayBalloon);
  EXPECT_EQ(ChooseAnnouncementPath(false, false), AnnouncementPath::None);
}

TEST_F(AnnouncerTest, TheNotificationCarriesWhoWhatAndTheActions) {
  AnnounceAnswered(Make({"/m/a.xml"}), 7);
  ASSERT_EQ(server_.sent.size(), 1u);
  const platform::DesktopNotification& sent = server_.sent[0];
  EXPECT_EQ(sent.app_name, "Message Center");
  EXPECT_EQ(sent.app_icon, "msgdesk");
  EXPECT_EQ(sent.summary, "New support messages");
  EXPECT_EQ(sent.body, "Disk almost full\n");
  EXPECT_EQ(sent.replaces_id, 0u);
  ASSERT_EQ(sent.actions.size(), 2u);
  EXPECT_EQ(sent.actions[0].key, "default");
  EXPECT_EQ(sent.actions[1].key, "view");
  EXPECT_EQ(sent.actions[1].label, "View Messages");
  EXPECT_EQ(sent.urgency, platform::NotificationUrgency::Normal);
  EXPECT_EQ(sent.desktop_entry, "msgdesk");
  EXPECT_EQ(sent.expire_timeout_ms, 30000);
  EXPECT_THAT(answers_, ElementsAre("shown"));

  // The next one replaces ours; an urgent message makes it critical.
  AnnounceAnswered(Make({"/m/b.xml"}, /*urgent=*/true), 7);
  // The 7 returned by the first answer becomes replaces_id, so the desktop updates our
  // notification instead of adding a second.
  EXPECT_EQ(server_.sent[1].replaces_id, 7u);
  EXPECT_EQ(server_.sent[1].urgency, platform::NotificationUrgency::Critical);
}

TEST_F(AnnouncerTest, AnUnansweredOrRefusedNotificationIsNotShown) {
  AnnounceAnswered(Make({"/m/a.xml"}), 0);
  EXPECT_THAT(answers_, ElementsAre("not shown: no reply"));
  // A failed send leaves no id of ours, so the next announcement replaces nothing (replaces_id 0).
  EXPECT_FALSE(announcer_.IsOurs(0));
  AnnounceAnswered(Make({"/m/a.xml"}), 3);
  EXPECT_EQ(server_.sent[1].replaces_id, 0u) << "nothing of ours to replace";

  // An answer after the announcer is gone reaches nobody.
  bool answered = false;
  {
    Announcer gone(tray_, "msgdesk", [] {});
    gone.set_server(&server_);
    gone.Announce(Make({"/m/c.xml"}), [&answered](bool, const std::string&) { answered = true; });
  }
  // The announcer from the inner scope is gone when its answer (id 9) arrives; answered stays
  // false, so the answer reaches no callback.
  server_.answers.back()(9, "");
  EXPECT_FALSE(answered);
}

TEST_F(AnnouncerTest, OnlyActionsOnOurOwnNotificationsOpenTheViewer) {
  AnnounceAnswered(Make({"/m/a.xml"}), 12);
  platform::DesktopNotifications::Listener listener = announcer_.Listener();
  const struct {
    uint32_t id;
    const char* key;
    int opened;
  } cases[] = {{13, "default", 0}, {12, "default", 1}, {12, "view", 1}, {12, "other", 0}, {0, "view", 0}};
  for (const auto& c : cases) {
    viewer_opened_ = 0;
    listener.action_invoked(c.id, c.key);
    EXPECT_EQ(viewer_opened_, c.opened) << c.id << " " << c.key;
  }
  // A closed notification is forgotten, so its actions open nothing and the next announcement
  // starts fresh with replaces_id 0.
  listener.closed(12);
  listener.action_invoked(12, "default");
  EXPECT_EQ(viewer_opened_, 0) << "a closed notification is no longer ours";
  AnnounceAnswered(Make({"/m/a.xml"}), 14);
  EXPECT_EQ(server_.sent.back().replaces_id, 0u);
}

TEST_F(AnnouncerTest, NotificationsCloseOnceTheirMessagesAreReadOrDeleted) {
  AnnounceAnswered(Make({"/m/a.xml", "/m/b.xml"}), 4);
  // Retire gets the documents still new. With b among them, the notification for a and b stays;
  // with only c left, none of its documents remain, so id 4 is closed and forgotten.
  announcer_.Retire({"/m/b.xml", "/m/c.xml"});
  EXPECT_TRUE(server_.closed.empty()) << "one of its messages is still new";
  announcer_.Retire({"/m/c.xml"});
  EXPECT_THAT(server_.closed, ElementsAre(4u));
  EXPECT_FALSE(announcer_.IsOurs(4));

  AnnounceAnswered(Make({"/m/d.xml"}), 5);
  // Only 5 is closed here, since 4 was already closed and forgotten.
  announcer_.WithdrawAll();
  EXPECT_THAT(server_.closed, ElementsAre(4u, 5u));
}

TEST_F(AnnouncerTest, ANewServerForgetsTheIdsOfTheOldOne) {
  AnnounceAnswered(Make({"/m/a.xml"}), 4);
  // A server change drops every remembered id, so the next notification replaces nothing even
  // though a notification was shown before.
  announcer_.Listener().server_changed();
  EXPECT_FALSE(announcer_.IsOurs(4));
  AnnounceAnswered(Make({"/m/a.xml"}), 1);
  EXPECT_EQ(server_.sent.back().replaces_id, 0u);
}

TEST_F(AnnouncerTest, OnlyTheLatestNotificationsAreRemembered) {
  // Each answer adds a new id. After kRememberedNotifications + 4 of them, the oldest four (1 to
  // 4) have been pushed out, and 5 up to the last are still ours.
  for (uint32_t id = 1; id <= kRememberedNotifications + 4; ++id) AnnounceAnswered(Make({"/m/a.xml"}), id);
  EXPECT_FALSE(announcer_.IsOurs(1));
  EXPECT_FALSE(announcer_.IsOurs(4));
  EXPECT_TRUE(announcer_.IsOurs(5));
  EXPECT_TRUE(announcer_.IsOurs(kRememberedNotifications + 4));
}

TEST_F(AnnouncerTest, WithoutAServerTheOldStyleBalloonOrNothing) {
  server_.available = false;
  tray_.shows_balloons = true;
  EXPECT_EQ(announcer_.path(), AnnouncementPath::TrayBalloon);
  // The balloon path reports "shown" at once, with no server answer in between.
  announcer_.Announce(Make({"/m/a.xml"}), [this](bool shown, const std::string&) {
    answers_.push_back(shown ? "shown" : "not shown");
  });
  EXPECT_THAT(tray_.balloons, ElementsAre("New support messages|Disk almost full\n"));
  EXPECT_TRUE(server_.sent.empty());

  tray_.shows_balloons = false;
  EXPECT_EQ(announcer_.path(), AnnouncementPath::None);
  announcer_.Announce(Make({"/m/a.xml"}), [this](bool shown, const std::string& failure) {
    answers_.push_back(shown ? "shown" : "not shown: " + failure);
  });
  // With no path the callback gets "not shown", with kNothingCanAnnounce as the failure text.
  EXPECT_THAT(answers_, ElementsAre("shown", std::string("not shown: ") + kNothingCanAnnounce));

  // Never given a server, and the tray's balloons are off by now, so this fresh announcer has no
  // path.
  Announcer no_bus(tray_, "", [] {});
  EXPECT_EQ(no_bus.path(), AnnouncementPath::None);
}

// The tray follows the modern trays as they come and go; the old-style tray
// exists only on X11, and shows the icon only while one runs.
TEST(TrayKindTest, FollowsTraysAsTheyComeAndGo) {
  // On X11 the kind starts as OldStyle but the icon is shown only once an old-style tray appears.
  // A modern tray takes over, and losing it falls back to OldStyle. OnModernTray returns whether
  // the kind changed.
  TrayKindTracker x11(/*x11=*/true);
  EXPECT_EQ(x11.kind(), TrayKind::OldStyle);
  EXPECT_FALSE(x11.shown());
  EXPECT_EQ(x11.Description(), "no system tray is available; running without the tray icon");
  x11.OnOldStyleTray(true);
  EXPECT_TRUE(x11.shown());
  EXPECT_EQ(x11.Description(), "the tray icon is shown in the system tray");
  EXPECT_TRUE(x11.OnModernTray(true));
  EXPECT_EQ(x11.kind(), TrayKind::StatusNotifier);
  EXPECT_EQ(x11.Description(), "the tray icon is shown by the desktop's status notifier host");
  EXPECT_FALSE(x11.OnModernTray(true)) << "no change";
  EXPECT_TRUE(x11.OnModernTray(false));
  EXPECT_EQ(x11.kind(), TrayKind::OldStyle);

  TrayKindTracker wayland(/*x11=*/false);
  // Without X11 the old-style report changes nothing; only a modern tray can show the icon.
  wayland.OnOldStyleTray(true);  // cannot be: there is no old-style tray there
  EXPECT_EQ(wayland.kind(), TrayKind::None);
  EXPECT_FALSE(wayland.shown());
  EXPECT_TRUE(wayland.OnModernTray(true));
  EXPECT_TRUE(wayland.shown());
  EXPECT_TRUE(wayland.OnModernTray(false));
  EXPECT_EQ(wayland.kind(), TrayKind::None);
}

}  // namespace
}  // namespace orn::shell
