#include "msgdesk/shell/stand_in_window.h"

#include <array>
#include <chrono>

#include "msgdesk/shell/activity_log.h"
#include "msgdesk/viewer/message_viewer.h"
#include "platform/single_instance.h"
#include "platform/termination_signal.h"
#include "platform/wait_readable.h"

namespace orn::shell {

int StandInWindow::Run(bool open_viewer, platform::InstanceListener& requests) {
  platform::TerminationSignal termination;
  state_.Initialise(program_path_);
  texts_ = viewer::InterfaceTexts::Load();
  store_.ComputeFolders();
  store_.ReadPreferences();
  // The sink is installed after the preferences are read and before any refresh, so the first
  // viewer refresh of an open_viewer start already logs.
  if (state_.logging_enabled()) store_.set_log([](std::string_view text) { LogLine(text); });
  Say(open_viewer ? "msgdesk: started; the window opens the message viewer"
                  : "msgdesk: started; the window waits hidden in the tray");
  if (open_viewer) RefreshViewer();

  // Both descriptors are waited on together, so one wake can bring a termination, requests, or
  // both.
  const std::array<int, 2> inputs = {termination.fd(), requests.fd()};
  bool running = true;
  while (running) {
    platform::WaitForReadable(inputs, std::chrono::milliseconds(-1));
    // Termination is checked before the requests, so requests that arrived in the same wake are
    // not handled once the system asks the program to end.
    if (termination.Raised()) {
      Say("msgdesk: asked by the system to end");
      break;
    }
    // One wake can deliver several requests; an exit request stops the loop, and any request after
    // it in the same batch is never handled.
    for (const std::string& request : requests.TakeRequests()) {
      if (!Handle(request)) {
        running = false;
        break;
      }
    }
  }
  state_.ShutDown();
  return 0;
}

bool StandInWindow::Handle(const std::string& request) {
  if (request == kViewRequest) {
    Say("msgdesk: view request: the window opens the message viewer");
    RefreshViewer();
  } else if (request == kPopNowRequest) {
    ++pop_now_count_;
    Say("msgdesk: pop-now request " + std::to_string(pop_now_count_) +
        ": the window checks for new messages now");
    CountNewMessages();
  } else if (request == kExitRequest) {
    Say("msgdesk: exit request: the window ends");
    return false;
  }
  return true;  // anything else is not a request of ours
}

void StandInWindow::Say(const std::string& line) { out_ << line << std::endl; }

void StandInWindow::RefreshViewer() {
  viewer::MessageViewer viewer(&store_, &texts_);
  std::optional<std::string> page = viewer.Refresh();
  // With no page there is nothing to report, and the refresh ends without a line.
  if (!page) return;
  // A page can come back even though writing it failed, so the write status decides between the
  // failure line and the count line.
  if (!viewer.last_write().ok()) {
    Say("msgdesk: the message page could not be written: " + viewer.last_write().message);
    return;
  }
  Say("msgdesk: message viewer shows " + std::to_string(store_.read_count()) +
      " message(s): " + *page);
}

void StandInWindow::CountNewMessages() {
  store_.ReadPreferences();
  store_.ScanNewMessages(/*move=*/false);
  Say("msgdesk: " + std::to_string(store_.new_count()) + " new message(s) waiting");
  // The list from the counting scan is discarded once reported, so each pop-now request counts
  // afresh.
  store_.DiscardNewList();
}

}  // namespace orn::shell
