/*
 * Drives NotificationTick against recording fakes in a sandbox with a fake clock. Each tick
 * restarts the timer, starts the server check when opted in, runs the rules callback, scans for
 * new messages, sets the icon tip and announces what has not been announced. The fakes write into
 * one calls vector, so the timer, check, rules and window steps form a single ordered trace. What
 * lasts between ticks is kept in the message files (the bubbleshown mark) and in messages.ini
 * (TIMEPOPPED and displaynow), and the tests read both back. Tests that vary one input build their
 * own tick, so each one starts with the first-tick rule.
 */
#include "msgdesk/shell/notification_tick.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgdesk/store/message_document.h"
#include "msgdesk/store/message_preferences.h"
#include "msgdesk/sync/server_check.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/profile_file.h"
#include "platform/registry.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/registry_values.h"
#include "platform/testing/sandbox.h"

namespace orn::shell {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The window as the tick sees it: every call is recorded in order. Its
// announcements take the path set here and are answered at once (shown or
// refused) or, when asked, later.
class RecordingWindow final : public TickWindow, public AnnouncementControl {
 public:
  // Records the period in milliseconds; with no timeout value set, every tick here asks for 31000.
  void RestartTickTimer(std::chrono::milliseconds period) override {
    calls.push_back("timer " + std::to_string(period.count()));
  }
  bool IsViewerOpen() const override { return viewer_open; }
  bool IsBubbleHidden() const override { return bubble_hidden; }
  void ShowNewMessageIcon(const std::string& tip) override {
    calls.push_back("icon");
    tips.push_back(tip);
  }
  AnnouncementControl& announcements() override { return *this; }

  AnnouncementPath path() const override { return path_now; }
  // Answers through done at once with answer_shown, or, with answer_later, keeps done in pending
  // so a test can answer after Run has returned or after the tick is gone; the refusal reason
  // matches the log line the server test expects.
  void Announce(const Announcement& announcement, AnnouncementDone done) override {
    calls.push_back("announce");
    shown.push_back(announcement);
    if (answer_later) {
      pending.push_back(std::move(done));
    } else {
      done(answer_shown, answer_shown ? "" : "the server went away");
    }
  }
  // Keeps each tick's list of still-new paths, so a test can see what remained new after the scan.
  void Retire(const std::vector<std::string>& still_new) override { retired_with.push_back(still_new); }
  void WithdrawAll() override {}

  // The text of the last announcement, or "(none)".
  std::string LastText() const { return shown.empty() ? "(none)" : shown.back().text; }

  bool viewer_open = false;
  bool bubble_hidden = false;
  AnnouncementPath path_now = AnnouncementPath::TrayBalloon;
  bool answer_shown = true;
  bool answer_later = false;
  std::vector<AnnouncementDone> pending;
  // One trace for the whole tick: check_ writes here too (it is built with &window_.calls), and so
  // do the fixture's rules callbacks.
  std::vector<std::string> calls;
  std::vector<std::string> tips;
  std::vector<Announcement> shown;
  std::vector<std::vector<std::string>> retired_with;
};

class RecordingServerCheck final : public sync::ServerCheck {
 public:
  explicit RecordingServerCheck(std::vector<std::string>* calls) : calls_(calls) {}
  void StartSync(bool interactive) override {
    calls_->push_back(interactive ? "check interactive" : "check scheduled");
  }

 private:
  std::vector<std::string>* calls_;
};

class TickTest : public ::testing::Test {
 protected:
  // The folders are computed before any AddMessage joins a name onto message_folder(). The texts
  // feed the tip (Title, a line feed, then the count and NewMessageTip) and the announcement's
  // source and title; that title holds a percent sign, and the tests expect it passed through
  // unchanged.
  TickTest() {
    store_.ComputeFolders();
    texts_.Set("Title", "Message Center");
    texts_.Set("NewMessageTip", "new messages");
    texts_.Set("NewMessageTitle", "New 100% support messages");
  }

  // Writes a minimal message document atomically; the title goes in as is, without escaping, and
  // announced adds the bubbleshown mark that Announced reads back.
  std::string AddMessage(const std::string& name, const std::string& title,
                         bool announced = false) {
    std::string path = platform::JoinPath(store_.message_folder(), name);
    std::string xml = "<?xml version=\"1.0\"?>\n<message><title>" + title +
                      "</title><body>b</body><date_received>1/2/2024</date_received>" +
                      (announced ? "<bubbleshown>yes</bubbleshown>" : "") + "</message>\n";
    EXPECT_TRUE(platform::WriteFileAtomically(path, xml).ok());
    return path;
  }
  static bool Announced(const std::string& path) {
    return store::ReadXmlText(path, "message/bubbleshown") == "yes";
  }
  // Reads the ORN section of messages.ini; "(none)" is the default, so it means the key is absent.
  std::string Ini(const char* key) const {
    return platform::ReadProfileString(Messages_ini(), "ORN", key, "(none)", 512);
  }
  static std::string Messages_ini() {
    return platform::JoinPath(platform::MessageFolderPath(), "messages.ini");
  }
  // Empties the message folder and the recorded tips and announcements between loop rounds; calls,
  // pending and retired_with are left as they are.
  void RemoveMessages() {
    for (const std::string& path : store::ListMessageFiles(store_.message_folder())) {
      platform::DeleteFileAt(path);
    }
    window_.tips.clear();
    window_.shown.clear();
  }
  bool Logged(const std::string& line) const {
    return std::find(log_.begin(), log_.end(), line) != log_.end();
  }

  orn::testing::Sandbox sandbox_;
  orn::testing::FakeClock clock_{2024, 6, 1, 10, 0, 0};
  store::MessageStore store_;
  texts::InterfaceTexts texts_;
  RecordingWindow window_;
  RecordingServerCheck check_{&window_.calls};
  std::vector<std::string> log_;
  // Declared last because its arguments name window_, store_, texts_, check_ and log_, and members
  // are initialized in declaration order. Each log line the tick writes is appended to log_.
  NotificationTick tick_{{window_, store_, texts_, check_, [this] { window_.calls.push_back("rules"); }},
                         Messages_ini(),
                         [this](std::string_view line) { log_.emplace_back(line); }};
};

// The one reader of "timeout", for the window's start and every tick alike.
TEST(TickPeriodTest, ReadFromTimeout) {
  // The sandbox starts without a timeout value, so the default is expected.
  orn::testing::Sandbox sandbox;
  EXPECT_EQ(ReadTickPeriod(), kDefaultTickPeriod);  // no key at all
  platform::RegistryKey key = orn::testing::CreatedKey(platform::Hive::LocalMachine, "SOFTWARE\\ORN\\Messaging");
  // The value counts seconds and is read like atoi: leading blanks and a sign are allowed, reading
  // stops at the first non-digit, and text with no number gives 0, while an empty value gives
  // 31000. "2147484" seconds is 2147484000 ms, just past 2147483647, so the period is held wider
  // than 32 bits; the longest input is capped at 31536000000000000 ms.
  const struct {
    const char* text;
    long long milliseconds;
  } cases[] = {
      {"", 31000},
      {"10", 10000},
      {"5 seconds", 5000},
      {" 45", 45000},  // blanks before the number, as atoi skips them
      {"+7", 7000},
      {"soon", 0},
      {"-4", 0},
      {"2147484", 2147484000},  // beyond a 32-bit count of milliseconds
      {"4000000000", 4000000000000},
      {"99999999999999999999999", 31536000000000000},  // a million years at most, never wrapped
  };
  for (const auto& c : cases) {
    // The same value is overwritten and read again each round, so ReadTickPeriod reads the
    // registry on every call.
    ASSERT_EQ(key.SetString("timeout", c.text), platform::RegStatus::Ok);
    EXPECT_EQ(ReadTickPeriod().count(), c.milliseconds) << c.text;
  }
}

// Check=1 in the opt-in key makes the tick start a non-interactive server check. The rules
// callback writes a message during the tick and that message appears in the announcement, which
// shows the scan runs after the rules.
TEST_F(TickTest, StepsInOrderAndRulesReleaseBeforeTheScan) {
  platform::RegistryKey key = orn::testing::CreatedKey(platform::Hive::LocalMachine, store::kOptInKey);
  ASSERT_EQ(key.SetDword("Check", 1), platform::RegStatus::Ok);
  NotificationTick tick({window_, store_, texts_, check_,
                         [this] {
                           window_.calls.push_back("rules");
                           AddMessage("rule.xml", "Released by a rule");
                         }},
                        Messages_ini(), {});
  tick.Run();
  EXPECT_THAT(window_.calls, ElementsAre("timer 31000", "check scheduled", "rules", "icon", "announce"));
  EXPECT_EQ(window_.LastText(), "Released by a rule\n");
  EXPECT_TRUE(store_.new_list().empty()) << "the tick discards the new list";
}

// The stamp is one minute before the clock's 10:00:00, yet the first tick still announces;
// afterwards the stamp holds the clock's time in month-day-year form.
TEST_F(TickTest, FirstTickAnnouncesAtOnceThenWaitsAnHour) {
  // A recent announcement does not hold back the first tick.
  ASSERT_TRUE(platform::WriteProfileString(Messages_ini(), "ORN", "TIMEPOPPED",
                                           "06-01-2024,09:59:00"));
  texts_.Set("View", "View Messages");
  const std::string first = AddMessage("a.xml", "Disk almost full");
  tick_.Run();
  ASSERT_EQ(window_.tips.size(), 1u);
  EXPECT_EQ(window_.tips[0], "Message Center\n1 new messages");
  ASSERT_EQ(window_.shown.size(), 1u);
  const Announcement& announcement = window_.shown[0];
  EXPECT_EQ(announcement.source, "Message Center");
  EXPECT_EQ(announcement.title, "New 100% support messages");
  EXPECT_EQ(announcement.text, "Disk almost full\n");
  EXPECT_EQ(announcement.view_label, "View Messages");
  EXPECT_FALSE(announcement.urgent);
  EXPECT_THAT(announcement.documents, ElementsAre(first));
  EXPECT_TRUE(Announced(first));
  EXPECT_EQ(Ini("TIMEPOPPED"), "06-01-2024,10:00:00");
  EXPECT_FALSE(tick_.announces_at_once());
  EXPECT_TRUE(Logged("Going to show bubble with text : Disk almost full\n"));

  // 31 seconds later a second message: the tip counts both, no announcement.
  clock_.Advance(31);
  log_.clear();
  const std::string second = AddMessage("b.xml", "Update ready");
  tick_.Run();
  EXPECT_EQ(window_.tips.back(), "Message Center\n2 new messages");
  EXPECT_EQ(window_.shown.size(), 1u);
  EXPECT_FALSE(Announced(second));
  EXPECT_THAT(log_, ElementsAre("idle time is 0", "0 minutes past.. Not time for bubble yet.",
                                "too soon or idle"));

  // An hour on, only the message not announced before is listed.
  clock_.Advance(3600);
  tick_.Run();
  EXPECT_EQ(window_.LastText(), "Update ready\n");
  EXPECT_TRUE(Announced(second));
}

// Every new message is already announced: the icon and tip still change and TIMEPOPPED is written,
// but nothing is announced, so having no way to show an announcement does not matter.
TEST_F(TickTest, AllAnnouncedChangesTheIconWithAnEmptyBalloonText) {
  AddMessage("a.xml", "Seen before", /*announced=*/true);
  window_.path_now = AnnouncementPath::None;  // nothing to announce, so no way is needed
  tick_.Run();
  EXPECT_TRUE(window_.shown.empty());
  EXPECT_EQ(window_.tips.back(), "Message Center\n1 new messages");
  EXPECT_TRUE(Logged("Going to show bubble with text : "));
  EXPECT_NE(Ini("TIMEPOPPED"), "(none)");
}

TEST_F(TickTest, NoNewMessagesLeaveTheIconAlone) {
  tick_.Run();
  EXPECT_TRUE(window_.tips.empty());
  EXPECT_TRUE(tick_.announces_at_once());
  EXPECT_EQ(Ini("TIMEPOPPED"), "(none)");
}

// title_b is total minus the 100 a's and the two line feeds: 151 b's for 253 bytes and 152 for
// 254. At 253 bytes the titles are shown; at 254 the text becomes the count sentence.
TEST_F(TickTest, BalloonTextOf253BytesIsShownAnd254IsCounted) {
  // Two titles; with their line feeds they total the given number of bytes.
  for (size_t total : {253u, 254u}) {
    RemoveMessages();
    const std::string title_a(100, 'a');
    const std::string title_b(total - 2 - title_a.size(), 'b');
    AddMessage("a.xml", title_a);
    AddMessage("b.xml", title_b);
    NotificationTick tick({window_, store_, texts_, check_, {}}, Messages_ini(), {});
    tick.Run();
    EXPECT_EQ(window_.LastText(), total == 253 ? title_a + "\n" + title_b + "\n" : "You have 2 new messages!")
        << total;
  }
}

// Percent sequences in a title reach the announcement text unchanged.
TEST_F(TickTest, TitlesAreNeverReadAsAFormat) {
  AddMessage("a.xml", "%s %n %i%% done");
  tick_.Run();
  EXPECT_EQ(window_.LastText(), "%s %n %i%% done\n");
}

// The urgent message is written without a date. One urgent message makes the whole announcement
// urgent, and both documents stay listed. No "View" text is set, so the label falls back to "View
// messages".
TEST_F(TickTest, AnUrgentMessageMakesTheAnnouncementUrgent) {
  AddMessage("a.xml", "Plain");
  const std::string urgent = platform::JoinPath(store_.message_folder(), "u.xml");
  ASSERT_TRUE(platform::WriteFileAtomically(
                  urgent, "<message><title>Now</title><body>b</body><urgent>TRUE</urgent></message>\n")
                  .ok());
  tick_.Run();
  ASSERT_EQ(window_.shown.size(), 1u);
  EXPECT_TRUE(window_.shown[0].urgent);
  EXPECT_EQ(window_.shown[0].documents.size(), 2u);
  EXPECT_EQ(window_.shown[0].view_label, "View messages") << "without a \"View\" text";
}

// The idle limit is 180 seconds. At 180 the balloon shows and the file is marked. At 181 nothing
// is shown or marked, and the tick keeps announcing at once.
TEST_F(TickTest, IdleUserGetsNoBalloon) {
  for (uint32_t idle : {181u, 180u}) {
    RemoveMessages();
    clock_.SetIdleSeconds(idle);
    const std::string path = AddMessage("a.xml", "Hello");
    NotificationTick tick({window_, store_, texts_, check_, {}}, Messages_ini(), {});
    tick.Run();
    EXPECT_EQ(window_.shown.size(), idle == 180 ? 1u : 0u) << idle;
    EXPECT_EQ(Announced(path), idle == 180) << idle;
    EXPECT_EQ(tick.announces_at_once(), idle == 181) << "an idle tick keeps the first-tick rule";
  }
}

// After the first tick the stamp is 10:00:00. With the clock set back to 09:00:00 the stamp lies
// ahead of now, so the tick announces at once and writes the earlier time.
TEST_F(TickTest, ClockSetBackAnnouncesAndRewritesTheStamp) {
  AddMessage("a.xml", "First");
  tick_.Run();
  clock_.Advance(-3600);
  AddMessage("b.xml", "After the clock went back");
  tick_.Run();
  EXPECT_EQ(window_.LastText(), "After the clock went back\n");
  EXPECT_EQ(Ini("TIMEPOPPED"), "06-01-2024,09:00:00");
}

// displaynow forces an announcement only 60 seconds after the last one, and the tick writes "no"
// back.
TEST_F(TickTest, DisplayNowAnnouncesOnTheNextTick) {
  AddMessage("a.xml", "First");
  tick_.Run();
  clock_.Advance(60);
  ASSERT_TRUE(platform::WriteProfileString(Messages_ini(), "ORN", "displaynow", "Yes"));
  AddMessage("b.xml", "Forced");
  tick_.Run();
  EXPECT_EQ(window_.LastText(), "Forced\n");
  EXPECT_EQ(Ini("displaynow"), "no");
}

// With the balloon hidden the icon and tip still change, but nothing is announced, marked or
// logged as about to show.
TEST_F(TickTest, HiddenBubbleChangesIconAndTipOnly) {
  window_.bubble_hidden = true;
  const std::string path = AddMessage("a.xml", "Quiet");
  tick_.Run();
  EXPECT_EQ(window_.tips.back(), "Message Center\n1 new messages");
  EXPECT_TRUE(window_.shown.empty());
  EXPECT_FALSE(Announced(path));
  for (const std::string& line : log_) EXPECT_THAT(line, ::testing::Not(HasSubstr("Going to show")));
}

// An open viewer ends the tick after the rules callback, with no icon, no announcement and no
// mark. No opt-in key is set here, so no check appears either.
TEST_F(TickTest, OpenViewerStopsBeforeTheScan) {
  window_.viewer_open = true;
  const std::string path = AddMessage("a.xml", "Waiting");
  tick_.Run();
  EXPECT_THAT(window_.calls, ElementsAre("timer 31000", "rules"));
  EXPECT_FALSE(Announced(path));
}

// Nothing is marked announced that nobody saw: with no way to show it, the
// schedule and the files stay as they are (said once in the log), and a
// later tick that finds a way announces at once.
TEST_F(TickTest, NothingCanShowItSoNothingIsMarkedAndALaterTickAnnounces) {
  // displaynow "yes" would force an announcement, but AnnouncementPath::None leaves no way to show
  // one on either tick.
  ASSERT_TRUE(platform::WriteProfileString(Messages_ini(), "ORN", "displaynow", "yes"));
  window_.path_now = AnnouncementPath::None;
  const std::string path = AddMessage("a.xml", "Unseen");
  tick_.Run();
  clock_.Advance(31);
  tick_.Run();
  EXPECT_TRUE(window_.shown.empty());
  EXPECT_FALSE(Announced(path));
  EXPECT_EQ(Ini("TIMEPOPPED"), "(none)");
  EXPECT_EQ(Ini("displaynow"), "yes") << "the forced announcement waits for a way to show it";
  // kNothingCanAnnounce is logged once over both ticks, not once per tick.
  EXPECT_EQ(std::count(log_.begin(), log_.end(), kNothingCanAnnounce), 1);
  EXPECT_TRUE(tick_.announces_at_once());

  // Once a path exists, the waiting message is announced at once and marked.
  window_.path_now = AnnouncementPath::NotificationServer;
  clock_.Advance(31);
  tick_.Run();
  EXPECT_EQ(window_.LastText(), "Unseen\n");
  EXPECT_TRUE(Announced(path));
}

// The server answers later; a refusal leaves the messages unannounced and
// the next tick tries again at once; an answer after the tick is gone
// changes nothing.
TEST_F(TickTest, MessagesAreMarkedOnlyWhenTheServerShowedThem) {
  // The server path with delayed answers: Run returns while the announcement is still pending.
  window_.path_now = AnnouncementPath::NotificationServer;
  window_.answer_later = true;
  const std::string path = AddMessage("a.xml", "Pending");
  tick_.Run();
  ASSERT_EQ(window_.pending.size(), 1u);
  EXPECT_FALSE(Announced(path)) << "not before the server answered";
  // A refusal leaves the file unmarked and brings back the first-tick rule.
  window_.pending[0](false, "the server went away");
  EXPECT_FALSE(Announced(path));
  EXPECT_TRUE(Logged("the announcement was not shown (the server went away); the next tick tries again"));
  EXPECT_TRUE(tick_.announces_at_once());

  clock_.Advance(31);
  tick_.Run();
  ASSERT_EQ(window_.pending.size(), 2u);
  // The second tick's announcement is accepted, and only now is the file marked.
  window_.pending[1](true, "");
  EXPECT_TRUE(Announced(path));

  const std::string late = AddMessage("b.xml", "Late");
  {
    // This tick is destroyed at the end of the block, before its answer arrives.
    NotificationTick gone({window_, store_, texts_, check_, {}}, Messages_ini(), {});
    gone.Run();
  }
  ASSERT_EQ(window_.pending.size(), 3u);
  window_.pending[2](true, "");
  EXPECT_FALSE(Announced(late)) << "the answer came after the tick ended";
}

// Each tick passes Retire the paths still new after its scan; once the folder is emptied, the list
// is empty.
TEST_F(TickTest, EachTickRetiresWhatIsNoLongerNew) {
  const std::string path = AddMessage("a.xml", "Soon read");
  tick_.Run();
  ASSERT_FALSE(window_.retired_with.empty());
  EXPECT_THAT(window_.retired_with.back(), ElementsAre(path));
  RemoveMessages();
  tick_.Run();
  EXPECT_TRUE(window_.retired_with.back().empty());
}

}  // namespace
}  // namespace orn::shell
