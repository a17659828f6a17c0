/*
 * Sends announcements as notifications or tray balloons and keeps the ids of its own
 * notifications. A server send answers later: its callback remembers the id and the announced
 * files, and the next send replaces that id through latest_. Retire closes the notifications whose
 * files are no longer new. The server's callbacks, made by Listener, forget closed ids, open the
 * viewer for our actions and drop every id when the server changes. Callbacks reach the announcer
 * only through self_, which the destructor nulls.
 */
#include "msgdesk/shell/announcer.h"

#include <algorithm>

#include "msgdesk/shell/notification_tick.h"

namespace orn::shell {

// The default action (a click on the body) and the view action carry the same label; the timeout
// is the balloon's, narrowed to int32 milliseconds.
platform::DesktopNotification NotificationFor(const Announcement& announcement, const std::string& icon,
                                              uint32_t replaces_id) {
  platform::DesktopNotification notification;
  notification.app_name = announcement.source;
  notification.replaces_id = replaces_id;
  notification.app_icon = icon;
  notification.summary = announcement.title;
  notification.body = announcement.text;
  notification.actions = {{kDefaultAction, announcement.view_label}, {kViewAction, announcement.view_label}};
  notification.urgency =
      announcement.urgent ? platform::NotificationUrgency::Critical : platform::NotificationUrgency::Normal;
  notification.desktop_entry = kDesktopEntryName;
  notification.expire_timeout_ms = static_cast<int32_t>(kBalloonTimeout.count());
  return notification;
}

Announcer::Announcer(BalloonTray& tray, std::string icon, std::function<void()> open_viewer)
    : tray_(tray), icon_(std::move(icon)), open_viewer_(std::move(open_viewer)) {}

// The shared slot is nulled, not reset, so weak copies already handed out still lock but find
// nullptr and do nothing.
Announcer::~Announcer() { *self_ = nullptr; }

platform::DesktopNotifications::Listener Announcer::Listener() {
  std::weak_ptr<Announcer*> self = self_;
  auto with = [self](auto action) {
    return [self, action](auto... args) {
      if (auto alive = self.lock(); alive && *alive) action(**alive, args...);
    };
  };
  return {with([](Announcer& a, uint32_t id, const std::string& key) { a.OnActionInvoked(id, key); }),
          with([](Announcer& a, uint32_t id) { a.OnClosed(id); }),
          with([](Announcer& a) { a.OnServerChanged(); })};
}

AnnouncementPath Announcer::path() const {
  return ChooseAnnouncementPath(server_ != nullptr && server_->ServerAvailable(), tray_.CanShowBalloon());
}

void Announcer::Announce(const Announcement& announcement, AnnouncementDone done) {
  switch (path()) {
    case AnnouncementPath::NotificationServer: {
      std::weak_ptr<Announcer*> self = self_;
      server_->Send(NotificationFor(announcement, icon_, latest_),
                    [self, documents = announcement.documents, done = std::move(done)](
                        uint32_t id, const std::string& failure) mutable {
                      auto alive = self.lock();
                      if (!alive || !*alive) return;
                      // An id of 0 means the server showed nothing: the failure is passed on and
                      // nothing is remembered.
                      if (id == 0) {
                        done(false, failure);
                        return;
                      }
                      (*alive)->Remember(id, std::move(documents));
                      done(true, {});
                    });
      return;
    }
    // A balloon counts as shown at once; it gets no id, so Retire never closes it.
    case AnnouncementPath::TrayBalloon:
      tray_.ShowBalloon(announcement.title, announcement.text);
      done(true, {});
      return;
    case AnnouncementPath::None:
      done(false, kNothingCanAnnounce);
      return;
  }
}

void Announcer::Remember(uint32_t id, std::vector<std::string> documents) {
  shown_[id] = {std::move(documents), ++sent_};
  latest_ = id;
  // Eviction goes by send order, not by id: with a limit of 16, remembering a 17th drops the one
  // sent first. A reused id gets a fresh order.
  while (shown_.size() > kRememberedNotifications) {
    auto oldest = std::min_element(shown_.begin(), shown_.end(),
                                   [](const auto& a, const auto& b) { return a.second.order < b.second.order; });
    shown_.erase(oldest);
  }
}

void Announcer::Forget(uint32_t id) {
  shown_.erase(id);
  // With latest_ at 0, the next notification replaces none instead of a closed one.
  if (latest_ == id) latest_ = 0;
}

void Announcer::Retire(const std::vector<std::string>& still_new) {
  std::vector<uint32_t> retired;
  // Ids are collected first and forgotten afterwards, so shown_ is not erased from while it is
  // iterated. A notification with no documents always counts as retired.
  for (const auto& [id, shown] : shown_) {
    const bool any_new = std::any_of(shown.documents.begin(), shown.documents.end(), [&](const std::string& path) {
      return std::find(still_new.begin(), still_new.end(), path) != still_new.end();
    });
    if (!any_new) retired.push_back(id);
  }
  for (uint32_t id : retired) {
    Forget(id);
    if (server_) server_->Close(id);
  }
}

void Announcer::WithdrawAll() { Retire({}); }

void Announcer::OnActionInvoked(uint32_t id, const std::string& action_key) {
  if (!IsOurs(id)) return;  // another program's notification
  if (action_key == kDefaultAction || action_key == kViewAction) open_viewer_();
}

void Announcer::OnClosed(uint32_t id) { Forget(id); }

void Announcer::OnServerChanged() {
  // After a server change no old id is matched, replaced or closed.
  shown_.clear();
  latest_ = 0;
}

}  // namespace orn::shell
