// The window's body on screen: the viewer program with the browser, started
// when the window shows and ended when it hides, so that the program resting
// in the tray holds no browser. Talks to it over a private channel (see
// msgdesk/shell/viewer_protocol.h) and passes what it reports on.
#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "msgdesk/shell/viewer_protocol.h"
#include "msgdesk/shell/window_geometry.h"
#include "platform/message_channel.h"

namespace orn::desktop {

class ViewerProcess final : public QObject {
 public:
  struct Listener {
    std::function<void(const std::string& address, const shell::NavigationOrigin& origin)> navigate;
    std::function<void(bool ok, const std::string& address)> loaded;
    std::function<void(const shell::WindowRect& rect)> moved;
    std::function<void()> close_requested;
    std::function<void()> menu_requested;
    // The viewer ended without being asked to (crashed, killed, failed to start).
    std::function<void()> ended;
  };
  explicit ViewerProcess(Listener listener);
  ~ViewerProcess() override;

  // Starts the viewer when it does not run, its page in the colour scheme;
  // false when it cannot be started.
  bool Open(const std::string& caption, const shell::WindowRect& rect, const shell::WindowRect& minimum,
            shell::ColorScheme scheme);
  bool running() const { return channel_.IsOpen(); }
  void Show();
  void Load(const std::string& address);
  void Reload();
  // Asks the viewer to end and forgets it (it also ends when the channel closes).
  void Close();

 private:
  void Send(shell::ViewerMessage message);
  void OnReadable();
  void Dispatch(const shell::ViewerMessage& message);

  Listener listener_;
  platform::MessageChannel channel_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace orn::desktop
