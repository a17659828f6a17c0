#include "msgdesk/shell/notification_tick.h"

#include <algorithm>
#include <cstdint>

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
  const std::string text = viewer::ReadStringSetting(kMessagingKey, "timeout");
  if (text.empty()) return kDefaultTickPeriod;
  // A number longer than any timer holds stays long; a negative one is 0
  // (as fast as allowed).
  return std::chrono::seconds(std::max<int64_t>(store::LeadingDecimalWithin(text, kLongestSeconds), 0));
}

NotificationTick::NotificationTick(Parts parts, std::string messages_ini, store::LogSink log)
    : parts_(std::move(parts)), schedule_(std::move(messages_ini), log), log_(std::move(log)) {}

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
  parts_.store.DiscardNewList();
}

void NotificationTick::ShowNewMessages() {
  const std::string tip = parts_.texts.Get("Title") + "\n" +
                          std::to_string(parts_.store.new_count()) + " " +
                          parts_.texts.Get("NewMessageTip");
  parts_.window.ShowNewMessageIcon(tip, std::nullopt);

  std::optional<Balloon> balloon;
  if (schedule_.IsUserIdle()) {
    Log(kTooSoonOrIdle);
  } else if (!first_tick_ && !schedule_.IsTimeToPop()) {
    // The first tick that finds new messages while the user is present
    // announces at once, whatever the schedule says.
    Log(kTooSoonOrIdle);
  } else {
    schedule_.MarkPopped();
    first_tick_ = false;
    if (!parts_.window.IsBubbleHidden()) balloon = AnnounceUnannounced();
  }
  parts_.window.ShowNewMessageIcon(tip, balloon);
}

std::optional<Balloon> NotificationTick::AnnounceUnannounced() {
  std::string titles;
  int counted = 0;
  for (const store::MessageRecord& record : parts_.store.new_list()) {
    if (record.bubbleshown) continue;
    ++counted;
    parts_.store.MarkAnnounced(record);
    titles += record.title;
    titles += '\n';
  }
  std::optional<Balloon> balloon;
  if (counted > 0) {
    // The titles are shown as they are: never read as a format.
    balloon = Balloon{parts_.texts.Get("NewMessageTitle"),
                      titles.size() < kBalloonTitlesLimit
                          ? titles
                          : "You have " + std::to_string(parts_.store.new_count()) +
                                " new messages!"};
  }
  Log("Going to show bubble with text : " + (balloon ? balloon->text : std::string()));
  return balloon;
}

}  // namespace orn::shell
