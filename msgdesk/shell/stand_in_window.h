// The main window until the real one is built: it runs the window's
// initialisation and shutdown steps that need no window, and a loop that
// answers the requests of later starts. A view request refreshes the message
// page (messages.html) as the viewer would show it; a pop-now request counts
// the new messages as the notification tick does. Each says on the output
// what it did. It ends on the exit request or when the system asks the
// program to end.
#pragma once

#include <ostream>
#include <string>

#include "msgdesk/shell/main_window_state.h"
#include "msgdesk/shell/message_center_app.h"
#include "msgdesk/store/message_store.h"
#include "msgdesk/viewer/interface_texts.h"

namespace orn::shell {

class StandInWindow : public MainWindowRunner {
 public:
  StandInWindow(std::string program_path, std::ostream& out)
      : program_path_(std::move(program_path)), out_(out) {}

  int Run(bool open_viewer, platform::InstanceListener& requests) override;

  int pop_now_count() const { return pop_now_count_; }

 private:
  // Answers one request; false when the run is to end.
  bool Handle(const std::string& request);
  void Say(const std::string& line);
  // The viewer's refresh: scan, order, write the page.
  void RefreshViewer();
  // The tick's counting scan of the message folder.
  void CountNewMessages();

  std::string program_path_;
  std::ostream& out_;
  MainWindowState state_;
  store::MessageStore store_;
  viewer::InterfaceTexts texts_;
  int pop_now_count_ = 0;
};

}  // namespace orn::shell
