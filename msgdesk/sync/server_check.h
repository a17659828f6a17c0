// Starting a check of the message server: what the notification schedule
// and the preferences dialog's "Check Messages Now" call. The main window's
// engine host (engine_host.h) implements it; tests supply recording fakes.
#pragma once

namespace orn::sync {

class ServerCheck {
 public:
  // Starts a synchronisation through the polling engine. interactive: the
  // user asked; the status window shows the progress and the result, and
  // the call returns when that window has closed (the user interface keeps
  // running meanwhile). Not interactive: a scheduled check that returns at
  // once and ends silently. Called on the user-interface thread.
  virtual void StartSync(bool interactive) = 0;

 protected:
  ~ServerCheck() = default;
};

}  // namespace orn::sync
