/*
 * Run builds the whole desktop program inside one QApplication: the desktop window, dispatcher,
 * schedule and commands, and the shell::MainWindow made from them. It then feeds two descriptors
 * into the event loop: instance requests and the termination signal. Initialise runs before exec
 * and ShutDown after it returns, while all these objects still live.
 */
#include "msgdesk/desktop/desktop_runner.h"

#include <QApplication>
#include <QSocketNotifier>

#include <iostream>

#include "msgdesk/desktop/artwork.h"
#include "msgdesk/desktop/desktop_commands.h"
#include "msgdesk/desktop/dialog_parent.h"
#include "msgdesk/desktop/desktop_window.h"
#include "msgdesk/desktop/qt_host_dispatcher.h"
#include "msgdesk/shell/activity_log.h"
#include "msgdesk/shell/desktop_entry.h"
#include "msgdesk/schedule/window_schedule.h"
#include "msgdesk/shell/main_window.h"
#include "platform/clock.h"
#include "platform/desktop/desktop_idle.h"
#include "platform/product_launcher.h"
#include "platform/single_instance.h"
#include "platform/termination_signal.h"

namespace orn::desktop {
namespace {

void Report(const std::string& line) { std::cout << line << std::endl; }

// The installed library is captured by reference. A launcher that fails to start is only reported,
// never retried.
shell::LauncherAccess InstalledLauncher() {
  platform::LauncherLibrary& library = platform::LauncherLibrary::Installed();
  return {[&library] { library.Initialize(); },
          [&library](std::string_view product) { return library.Verify(product); },
          [](const std::string& product) {
            if (!platform::StartLauncher(product)) Report("The launcher of " + product + " could not be started.");
          }};
}

// Says once, on the output and in the log, where announcements and the idle
// time come from (the tray says where its icon is itself).
void ReportDesktopFacilities(DesktopWindow& desktop, const std::string& idle_source) {
  if (desktop.HasNotificationServer()) desktop.Tell("new messages are announced by the desktop's notification server");
  desktop.Tell(idle_source.empty() ? "the desktop cannot tell the idle time; the user counts as present"
                                   : "the idle time comes from " + idle_source);
}

}  // namespace

int DesktopRunner::Run(bool open_viewer, platform::InstanceListener& requests) {
  platform::TerminationSignal termination;
  // argc and argv are declared before application, so they outlive it; QApplication keeps
  // references to them.
  int argc = 1;
  char name[] = "msgdesk";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  // Closing windows never ends the loop by itself.
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(ArtworkIcon(QStringLiteral("PLMR1")));
  QGuiApplication::setDesktopFileName(QString::fromLatin1(shell::kDesktopEntryName));
  const std::string idle_source = platform::InstallDesktopIdleSource();

  DesktopWindow desktop(Report);
  QtHostDispatcher dispatcher(&application);
  schedule::WindowSchedule schedule(MakeStatusDialog);
  // The callback asks the schedule each time it is used, so it gives whichever engine host the
  // schedule holds at that moment.
  DesktopCommands commands([&schedule] { return schedule.engine_host(); });
  shell::MainWindow window({desktop, schedule, commands, dispatcher, InstalledLauncher(), ORN_VERSION, Report});
  // Attach comes after the window is built, since the window already refers to desktop.
  desktop.Attach(&window);

  QSocketNotifier request_notifier(requests.fd(), QSocketNotifier::Read);
  // A negative descriptor leaves the notifier disabled, so requests are then never read.
  request_notifier.setEnabled(requests.fd() >= 0);
  QObject::connect(&request_notifier, &QSocketNotifier::activated, &application, [&] {
    // Several requests read in one wake-up are handled in order. A string that matches none of the
    // three requests is ignored.
    for (const std::string& request : requests.TakeRequests()) {
      if (request == shell::kViewRequest) desktop.OnViewRequest();
      if (request == shell::kPopNowRequest) window.OnPopNow();
      if (request == shell::kExitRequest) window.OnExitRequest();
    }
  });
  QSocketNotifier termination_notifier(termination.fd(), QSocketNotifier::Read);
  termination_notifier.setEnabled(termination.fd() >= 0);
  QObject::connect(&termination_notifier, &QSocketNotifier::activated, &application, [&] {
    // The notifier is disabled first, so the session end runs only once even if more signals
    // arrive.
    termination_notifier.setEnabled(false);
    Report("msgdesk: asked by the system to end");
    window.OnSessionEnd();
  });

  window.Initialise(program_path_, open_viewer);
  ReportDesktopFacilities(desktop, idle_source);
  QApplication::exec();
  // ShutDown runs only after the event loop has returned. The idle source is cleared after that.
  window.ShutDown();
  platform::SetUserIdleSource({});
  return 0;
}

}  // namespace orn::desktop
