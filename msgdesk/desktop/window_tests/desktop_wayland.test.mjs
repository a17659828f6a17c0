// Desktop C: Wayland without a tray (weston, headless), on a private session
// bus, msgdesk drawing on Wayland, the idle time from the session's idle
// monitor.
//
// With no notification server and no tray nothing can show an announcement:
// the tick says why, marks nothing, and tries again. Once a notification
// server runs (dunst, drawing through Xwayland), the next tick announces
// through it and marks the message; the notification's default action
// opens the viewer on Wayland, whose app id names the desktop entry. A
// modern tray that starts later (the Xfce panel, through Xwayland) gets the
// icon.
//
// Run: dbus-run-session --config-file=<session_bus.conf> --
//   node desktop_wayland.test.mjs <bin folder> <source folder> <output folder>
import { mkdirSync } from 'node:fs';
import { check, waitFor } from './desktop_test_support.mjs';
import { endDesktopTest, gdbus, NotificationWatch, registeredItems, requirePrograms, Sandbox, startDesktopServices,
         startModernTray, startNotificationServer, startWeston, waitForModernTray, waitForNotificationServer,
         westonScreenshot } from './desktop_environments.mjs';

const [binFolder, sourceFolder, outputFolder] = process.argv.slice(2);
requirePrograms('weston', 'weston-screenshooter', 'Xwayland', 'dunst', 'xfce4-panel', 'dbus-monitor', 'gdbus');
mkdirSync(outputFolder, { recursive: true });

const sandbox = new Sandbox(binFolder, sourceFolder);
const watch = new NotificationWatch();
const shot = (name) => westonScreenshot(desktop, sandbox.root, outputFolder, name);
// msgdesk and the viewer draw on Wayland only; X programs of the desktop
// draw through Xwayland.
let desktop = {};
const onlyX = (environment) => {
  const { WAYLAND_DISPLAY, ...rest } = environment;
  return rest;
};
const ticks = () => sandbox.activityLog().split('idle time is').length - 1;

try {
  const { ready, socket, xDisplay } = await startWeston(sandbox.root, sandbox.desktopEnvironment);
  if (!ready) throw new Error('weston did not start');
  const { DISPLAY, ...withoutX } = sandbox.environment;
  // The protocol's log shows the app id the programs give their windows.
  desktop = { ...withoutX, WAYLAND_DISPLAY: socket, QT_QPA_PLATFORM: 'wayland', WAYLAND_DEBUG: 'client' };
  const xDesktop = { ...onlyX(sandbox.desktopEnvironment), DISPLAY: xDisplay };

  // The session's idle monitor, as GNOME has it (Wayland has no X server's
  // counter to ask).
  await startDesktopServices(sandbox, { idleSeconds: 0 });
  const first = sandbox.addMessage('a-disk.xml', 'Disk almost full');
  sandbox.startDesk(desktop);
  await waitFor(() => sandbox.deskOutput().includes('msgdesk: started;'), 'msgdesk starts on Wayland');
  await waitFor(() => sandbox.deskOutput().includes('no system tray is available'), 'no tray: said so');
  await waitFor(() => sandbox.activityLog().includes("the idle time comes from GNOME's idle monitor"),
                'the log names where the idle time comes from');

  // Nothing can show it: the tick says why and marks nothing, tick after tick.
  await waitFor(() => sandbox.activityLog().includes('no notification server and no system tray can show'),
                'the tick says why nothing is announced');
  const said = ticks();
  await waitFor(() => ticks() >= said + 2, 'two more ticks');
  check(!sandbox.announced(first), 'bubbleshown is not written');
  check(!/^TIMEPOPPED=/m.test(sandbox.read('messages.ini')), 'the schedule is left as it was');
  check(watch.notifyCalls().length === 0, 'nothing was sent');

  // A notification server starts: the next tick announces through it.
  startNotificationServer(sandbox, xDesktop);
  await waitForNotificationServer();
  await waitFor(() => watch.notifyCalls().some((call) => call.includes('string "Message Center"')),
                'our notification is sent once a server runs');
  await waitFor(() => sandbox.announced(first), 'and the message is marked announced');

  // Its default action (dunst's own command for the top notification).
  check(gdbus('--dest', 'org.freedesktop.Notifications', '--object-path', '/org/freedesktop/Notifications',
              '--method', 'org.dunstproject.cmd0.NotificationAction', '0') !== null, 'the default action is invoked');
  await waitFor(() => watch.actionsInvoked().some((action) => action.key === 'default'), 'the server reports it');
  await waitFor(() => sandbox.viewerRunning() && sandbox.pagesShown() === 1, 'the action opens the viewer on Wayland',
                120);
  await shot('desktop_c_viewer.png');
  const protocol = sandbox.deskOutput();
  check(protocol.includes('set_app_id("msgdesk")') && !protocol.includes('set_app_id("msgdesk-viewer")'),
        "the viewer's app id is the desktop entry's name");

  // A modern tray that starts later gets the icon.
  startModernTray(sandbox, xDesktop);
  await waitForModernTray();
  await waitFor(() => registeredItems().includes(`org.kde.StatusNotifierItem-${sandbox.desk.child.pid}-1`),
                'the icon is registered with the tray that started later');
  await waitFor(() => sandbox.deskOutput().includes("the tray icon is shown by the desktop's status notifier host"),
                'msgdesk says where its icon is now');
  await shot('desktop_c_tray_later.png');
} catch (error) {
  check(false, `no error: ${error.stack}`);
}
await endDesktopTest(sandbox);
