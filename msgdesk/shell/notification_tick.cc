#include "msgdesk/shell/notification_tick.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "msgdesk/store/message_date.h"
#include "msgdesk/sync/server_check.h"

namespace orn::shell {
namespace {

constexpr const char* kMessagingKey = "SOFTWARE\\ORN\\Messaging";
constexpr const char* kTooSoonOrIdle = "too soon or idle";
// No period is longer: a million years in seconds, far beyond any timer, and
// small enough to count in milliseconds.
constexpr int64_t kLongestSeconds = int64_t{1000000} * 365 * 24 * 3600;

}  // namespace

std::chrono::milliseconds ReadTickPeriod() {
  const std::string text = texts::ReadStringSetting(kMessagingKey, "timeout");
  if (text.empty()) return kDefaultTickPeriod;
  // A number longer than any timer holds stays long; a negative one is 0
  // (as fast as allowed).
  return std::chrono::seconds(std::max<int64_t>(store::LeadingDecimalWithin(text, kLongestSeconds), 0));
}

NotificationTick::NotificationTick(Parts parts, std::string messages_ini, store::LogSink log)
    : parts_(std::move(parts)), schedule_(std::move(messages_ini), log), log_(std::move(log)) {}

NotificationTick::~NotificationTick() { *self_ = nullptr; }

void NotificationTick::Log(std::string_view text) const {
  if (log_) log_(text);
}

void NotificationTick::Run() {
  parts_.window.RestartTickTimer(ReadTickPeriod());
  schedule_.ServerCheckSchedule(parts_.store.preferences().time_for_check, parts_.server_check);
  if (parts_.run_local_rules) parts_.run_local_rules();
  if (parts_.window.IsViewerOpen()) return;
  parts_.store.ScanNewMessagesToAnnounce();
  if (parts_.store.new_count() > 0) ShowNewMessages();
  // Our notifications go once their messages were read or deleted.
  std::vector<std::string> still_new;
  for (const store::MessageRecord& record : parts_.store.new_list()) still_new.push_back(record.path);
  parts_.window.announcements().Retire(still_new);
  parts_.store.DiscardNewList();
}

void NotificationTick::ShowNewMessages() {
  const std::string tip = parts_.texts.Get("Title") + "\n" +
                          std::to_string(parts_.store.new_count()) + " " +
                          parts_.texts.Get("NewMessageTip");
  parts_.window.ShowNewMessageIcon(tip);
  if (schedule_.IsUserIdle()) {
    Log(kTooSoonOrIdle);
    return;
  }
  const bool bubble_hidden = parts_.window.IsBubbleHidden();
  Announcement announcement = bubble_hidden ? Announcement{} : Unannounced();
  AnnouncementControl& announcements = parts_.window.announcements();
  if (!announcement.documents.empty() && announcements.path() == AnnouncementPath::None) {
    // Nobody would see it: the schedule is left as it is, nothing is marked.
    if (!std::exchange(said_nothing_can_announce_, true)) Log(kNothingCanAnnounce);
    return;
  }
  // The first tick that finds new messages while the user is present
  // announces at once, whatever the schedule says.
  if (!announce_at_once_ && !schedule_.IsTimeToPop()) {
    Log(kTooSoonOrIdle);
    return;
  }
  schedule_.MarkPopped();
  announce_at_once_ = false;
  if (bubble_hidden) return;
  Log("Going to show bubble with text : " + announcement.text);
  if (announcement.documents.empty()) return;  // all were announced before
  said_nothing_can_announce_ = false;
  std::weak_ptr<NotificationTick*> self = self_;
  announcements.Announce(announcement, [self, documents = announcement.documents](bool shown,
                                                                                 const std::string& failure) {
    if (auto alive = self.lock(); alive && *alive) (*alive)->OnAnnounced(documents, shown, failure);
  });
}

Announcement NotificationTick::Unannounced() const {
  Announcement announcement;
  std::string titles;
  for (const store::MessageRecord& record : parts_.store.new_list()) {
    if (record.bubbleshown) continue;
    announcement.documents.push_back(record.path);
    announcement.urgent = announcement.urgent || record.urgent;
    titles += record.title;
    titles += '\n';
  }
  if (announcement.documents.empty()) return announcement;
  announcement.source = parts_.texts.Get("Title");
  announcement.title = parts_.texts.Get("NewMessageTitle");
  // The titles are shown as they are: never read as a format.
  announcement.text = titles.size() < kBalloonTitlesLimit
                          ? titles
                          : "You have " + std::to_string(parts_.store.new_count()) + " new messages!";
  const std::string view = parts_.texts.Get("View");
  announcement.view_label = view.empty() ? kViewMessagesLabel : view;
  return announcement;
}

void NotificationTick::OnAnnounced(const std::vector<std::string>& documents, bool shown,
                                   const std::string& failure) {
  if (!shown) {
    Log("the announcement was not shown (" + failure + "); the next tick tries again");
    announce_at_once_ = true;
    return;
  }
  // A message read or deleted meanwhile is no longer there to mark.
  // What the scan loaded is marked as it stands when the announcement was
  // shown during the tick; later, each file is loaded again.
  for (const std::string& path : documents) parts_.store.MarkAnnounced(path);
}

}  // namespace orn::shell
