#include "msgdesk/schedule/window_schedule.h"

#include "msgdesk/rules/local_rules.h"
#include "msgdesk/shell/activity_log.h"
#include "msgdesk/sync/direct_fetch.h"
#include "msgdesk/sync/engine_host.h"
#include "msgdesk/sync/status_window.h"
#include "platform/folders.h"
#include "platform/memory.h"
#include "platform/message_folder.h"
#include "platform/product_launcher.h"

namespace orn::schedule {
namespace {

// The activity log when logging is on, else nothing.
store::LogSink ActivityLog(const shell::MainWindowServices& window) {
  if (!window.logging_enabled()) return {};
  return [](std::string_view text) { shell::LogLine(text); };
}

}  // namespace

WindowSchedule::WindowSchedule(MakeStatusWindow make_status_window)
    : make_status_window_(std::move(make_status_window)) {}
WindowSchedule::~WindowSchedule() = default;

void WindowSchedule::WindowStarted(shell::MainWindowServices& window) {
  window_ = &window;
  const std::string message_folder = platform::MessageFolderLayout::Current().message_folder;
  status_ = make_status_window_();
  engine_host_ = std::make_unique<sync::EngineHost>(window.engine_dispatcher(), *status_, window.store(),
                                                    window.texts());
  // The control is created at the first check. Without a registered engine
  // every check ends as failed; the window runs on.
  if (window.logging_enabled()) {
    engine_host_->set_on_creation_failed([] { shell::LogLine("the polling engine could not be created"); });
  }
  local_rules_ = std::make_unique<rules::LocalRules>(
      message_folder,
      [](std::string_view product) { return platform::LauncherLibrary::Installed().Verify(product); },
      ActivityLog(window));
  rules::LocalRules* rules = local_rules_.get();
  tick_ = std::make_unique<shell::NotificationTick>(
      shell::NotificationTick::Parts{*this, window.store(), window.texts(), *engine_host_,
                                     [rules] { rules->Evaluate(); }},
      window.messages_ini(), ActivityLog(window));
  const std::string fetch_library =
      platform::JoinPath(platform::GetFolder(platform::Folder::Executable), sync::kFetchLibraryName);
  fetch_ = std::make_unique<sync::DirectFetch>(window.engine_dispatcher(), message_folder,
                                               [](std::string_view text) { shell::LogLine(text); },
                                               sync::LibraryFetch(fetch_library));
}

void WindowSchedule::NotificationTick(shell::MainWindowServices& /*window*/) {
  if (!tick_) return;
  tick_->Run();
  // A tick reads every new message; what it held goes back to the system
  // until the next one.
  platform::ReturnFreedMemory();
}

void WindowSchedule::DirectFetch(shell::MainWindowServices& /*window*/) {
  if (fetch_) fetch_->Start();
}

void WindowSchedule::WindowEnding(shell::MainWindowServices& /*window*/) {
  // The fetch stops between two files; releasing the control waits for a
  // running check.
  fetch_.reset();
  tick_.reset();
  local_rules_.reset();
  engine_host_.reset();
  status_.reset();
  window_ = nullptr;
}

void WindowSchedule::RestartTickTimer(std::chrono::milliseconds period) {
  window_->RearmNotificationTimer(period);
}

bool WindowSchedule::IsViewerOpen() const { return window_->viewer_open(); }

bool WindowSchedule::IsBubbleHidden() const { return window_->bubble_hidden(); }

void WindowSchedule::ShowNewMessageIcon(const std::string& tip) {
  shell::TrayIconControl& tray = window_->tray();
  tray.SetIcon(shell::TrayImage::NewMessages);
  tray.SetTip(tip);
}

}  // namespace orn::schedule
