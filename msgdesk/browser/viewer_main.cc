// msgdesk-viewer: the Message Center's window with the browser, started by
// msgdesk with its end of a private channel as descriptor 3
// ("msgdesk-viewer --channel --color-scheme=light|dark"). It ends when
// msgdesk asks or goes away.
#include <QApplication>
#include <QSocketNotifier>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include <cstring>
#include <optional>
#include <string>
#include <iostream>

#include "msgdesk/browser/browser_window.h"
#include "msgdesk/shell/desktop_entry.h"
#include "platform/ignore_result.h"
#include "platform/message_channel.h"
#include "platform/process.h"

namespace {

constexpr const char* kLaunchScheme = "launch";

// Launch addresses are decided by msgdesk before they load; should one get
// this far, it loads nothing.
class RefusingSchemeHandler final : public QWebEngineUrlSchemeHandler {
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override { job->fail(QWebEngineUrlRequestJob::RequestDenied); }
};

// Page script's navigations to an unknown scheme are dropped before they
// reach the page's decision; a registered scheme reaches it.
void RegisterLaunchScheme() {
  QWebEngineUrlScheme scheme(kLaunchScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
  QWebEngineUrlScheme::registerScheme(scheme);
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<orn::shell::ColorScheme> scheme =
      argc == 3 ? orn::shell::ParseColorSchemeOption(argv[2]) : std::nullopt;
  if (argc != 3 || std::strcmp(argv[1], orn::shell::kChannelOption) != 0 || !scheme) {
    std::cerr << "usage: msgdesk-viewer --channel --color-scheme=light|dark\n"
                 "The Message Center's window; msgdesk starts it with its channel.\n";
    return 2;
  }
  // The page sees the desktop's scheme as the one preferred: the browser
  // engine takes its switches from the program's arguments after
  // "--webEngineArgs".
  std::string program_name = argv[0];
  std::string engine_marker = "--webEngineArgs";
  std::string scheme_switch = orn::shell::BrowserColorSchemeSwitch(*scheme);
  int engine_argc = 3;
  char* engine_argv[] = {program_name.data(), engine_marker.data(), scheme_switch.data(), nullptr};
  // Ending goes through QApplication::exit: quit() would first ask the
  // window to close, which it refuses (closing is msgdesk's decision).
  orn::platform::MessageChannel channel(orn::platform::kChannelDescriptor);
  RegisterLaunchScheme();
  QApplication application(engine_argc, engine_argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QGuiApplication::setDesktopFileName(QString::fromLatin1(orn::shell::kDesktopEntryName));
  RefusingSchemeHandler launch_handler;
  QWebEngineProfile::defaultProfile()->installUrlSchemeHandler(kLaunchScheme, &launch_handler);

  orn::browser::BrowserWindow window([&channel](const orn::shell::ViewerMessage& message) {
    orn::platform::IgnoreResult(channel.Send(orn::shell::EncodeViewerMessage(message)),
                                "a Message Center that is gone shows as the peer gone, which ends the viewer");
  });
  QSocketNotifier notifier(channel.fd(), QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, &application, [&] {
    for (const std::string& packet : channel.Receive()) {
      std::optional<orn::shell::ViewerMessage> message = orn::shell::DecodeViewerMessage(packet);
      if (message && !window.Handle(*message)) QApplication::exit(0);
    }
    if (channel.peer_gone()) {
      notifier.setEnabled(false);
      QApplication::exit(0);
    }
  });
  orn::platform::IgnoreResult(channel.Send(orn::shell::EncodeViewerMessage({orn::shell::ViewerVerb::Ready, {}})),
                              "a Message Center that is gone shows as the peer gone, which ends the viewer");
  return QApplication::exec();
}
