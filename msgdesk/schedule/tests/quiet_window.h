// The main window's services for tests of the schedule and what it wires:
// the real store, a tray and announcements that show nothing, and the
// dispatcher the test runs engine events on.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "msgdesk/shell/main_window_hooks.h"
#include "msgdesk/store/message_store.h"
#include "msgdesk/texts/interface_texts.h"

namespace orn::schedule::testing_support {

// Ignores every icon and tip it is given, so ticks that reach the tray have no visible effect.
class QuietTray final : public shell::TrayIconControl {
 public:
  void SetIcon(shell::TrayImage) override {}
  void SetTip(const std::string&) override {}
};

class QuietAnnouncements final : public shell::AnnouncementControl {
 public:
  shell::AnnouncementPath path() const override { return shell::AnnouncementPath::None; }
  // Calls done at once with false and "quiet", so anything waiting on an announcement's outcome
  // continues without one being shown.
  void Announce(const shell::Announcement&, shell::AnnouncementDone done) override { done(false, "quiet"); }
  void Retire(const std::vector<std::string>&) override {}
  void WithdrawAll() override {}
};

// Serves the schedule's hooks with a real message store and fixed answers: no viewer open, logging
// off, administrator.
class QuietWindow final : public shell::MainWindowServices {
 public:
  QuietWindow(platform::HostDispatcher& dispatcher, texts::InterfaceTexts texts, std::string messages_ini)
      : dispatcher_(dispatcher), texts_(std::move(texts)), messages_ini_(std::move(messages_ini)) {
    // Folders are computed here so the store is ready before any hook reaches it through store().
    store_.ComputeFolders();
  }

  // Records each requested period instead of arming a timer; a test compares the vector's size
  // before and after a tick.
  void RearmNotificationTimer(std::chrono::milliseconds period) override { rearmed.push_back(period); }
  shell::TrayIconControl& tray() override { return tray_; }
  shell::AnnouncementControl& announcements() override { return announcements_; }
  bool viewer_open() const override { return false; }
  bool bubble_hidden() const override { return bubble_hidden_; }
  void set_bubble_hidden(bool hidden) override { bubble_hidden_ = hidden; }
  bool logging_enabled() const override { return false; }
  bool is_administrator() const override { return true; }
  const std::string& messages_ini() const override { return messages_ini_; }
  store::MessageStore& store() override { return store_; }
  const texts::InterfaceTexts& texts() const override { return texts_; }
  void RefreshViewer() override { ++refreshes; }
  // The dispatcher is held by reference, so the test's dispatcher must outlive this window.
  platform::HostDispatcher& engine_dispatcher() override { return dispatcher_; }

  std::vector<std::chrono::milliseconds> rearmed;
  // Counts RefreshViewer calls for tests to read.
  int refreshes = 0;

 private:
  platform::HostDispatcher& dispatcher_;
  texts::InterfaceTexts texts_;
  std::string messages_ini_;
  store::MessageStore store_;
  QuietTray tray_;
  QuietAnnouncements announcements_;
  bool bubble_hidden_ = false;
};

}  // namespace orn::schedule::testing_support
