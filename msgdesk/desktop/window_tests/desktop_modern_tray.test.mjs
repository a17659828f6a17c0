// Desktop B: X11 with a modern tray (the Xfce panel, a StatusNotifierItem
// host) and a notification server (dunst), as on KDE and on GNOME with its
// tray extension, on a private session bus.
//
// msgdesk starts before any tray or server: its first tick cannot announce
// and marks nothing. The panel starts later and the icon appears in it as an
// item; the server starts and the next tick sends our notification with its
// actions, which marks the message announced; a later announcement replaces
// ours. Invoking another program's notification does not open the viewer;
// invoking ours does, and the page follows the desktop's dark colour
// scheme. (This server tells only the sender of a notification about its
// actions; servers that tell everyone are the announcer's tests' business.)
// A left click on the icon (the primary activation) opens the viewer and
// closes our notification, whose messages it shows; a right click (the
// context request) shows the menu the tray draws from ours, whose View
// command opens the viewer.
//
// Run: xvfb-run -a dbus-run-session --config-file=<session_bus.conf> --
//   node desktop_modern_tray.test.mjs <bin folder> <source folder> <output folder>
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { check, click, screenshot, waitFor } from './desktop_test_support.mjs';
import { endDesktopTest, pageBackground, NotificationWatch, notifyAsAnotherProgram, registeredItems, requireDisplay,
         requirePrograms, roundTripToDesk, Sandbox, startDesktopServices, startModernTray, startNotificationServer,
         waitForModernTray, waitForNotificationServer, waitQuietly, windowsOfClass } from './desktop_environments.mjs';

const [binFolder, sourceFolder, outputFolder] = process.argv.slice(2);
requirePrograms('xfce4-panel', 'dunst', 'dbus-monitor', 'gdbus', 'xdotool', 'import');
requireDisplay();
mkdirSync(outputFolder, { recursive: true });
const shot = (name) => screenshot(outputFolder, name, 1024, 768);

const sandbox = new Sandbox(binFolder, sourceFolder);
const watch = new NotificationWatch();
const forceNextAnnouncement = () => sandbox.setIni('displaynow', 'yes');
const ourNotifies = () => watch.notifyCalls().filter((call) => call.includes('string "Message Center"'));
// The id the server gave to one of our Notify calls: the answer to the
// caller's serial.
function idOf(call) {
  const [, caller, serial] = call.match(/sender=(\S+) -> destination=\S+ serial=(\d+)/);
  const answer = new RegExp(`method return[^\\n]*destination=${caller.replace('.', '\\.')} ` +
                            `serial=\\d+ reply_serial=${serial}\\n\\s+uint32 (\\d+)`);
  return Number(watch.text().match(answer)?.[1] ?? 0);
}
// The id, once the bus watch has seen the answer (it may see it after
// msgdesk has already acted on it).
async function answeredId(call) {
  await waitFor(() => idOf(call) > 0, 'the bus watch sees the server give our notification its id');
  return idOf(call);
}
// Ends the viewer: msgdesk counts that as the window hidden.
async function hideViewer() {
  for (const viewer of sandbox.viewerProcesses()) process.kill(viewer, 'SIGTERM');
  await waitFor(() => !sandbox.viewerRunning() && sandbox.deskOutput().includes('msgdesk: the viewer ended'),
                'the viewer ends');
}
// The centre of the top notification of the server's window.
function clickTopNotification() {
  const [window] = windowsOfClass('Dunst');
  if (!window) return false;
  click(window.x + window.width / 2, window.y + 12);
  return true;
}

try {
  // The desktop prefers dark colours.
  await startDesktopServices(sandbox, { colorScheme: 1 });
  const first = sandbox.addMessage('a-disk.xml', 'Disk almost full');
  const desk = sandbox.startDesk();
  const pid = desk.child.pid;
  await waitFor(() => sandbox.deskOutput().includes('msgdesk: started;'), 'msgdesk starts');
  check(sandbox.deskOutput().includes('no system tray is available'), 'no tray yet: said so');
  await waitFor(() => sandbox.activityLog().includes('no notification server and no system tray can show'),
                'with nothing to show it, the tick says why');
  check(!sandbox.announced(first), 'nothing marked announced that nobody saw');

  // The tray starts later: the icon appears in it.
  startModernTray(sandbox);
  await waitForModernTray();
  await waitFor(() => registeredItems().includes(`org.kde.StatusNotifierItem-${pid}-1`),
                'the icon is registered as an item with the tray that started later');
  await waitFor(() => sandbox.deskOutput().includes("the tray icon is shown by the desktop's status notifier host"),
                'msgdesk says where its icon is now');

  // The server starts: the next tick announces through it.
  startNotificationServer(sandbox);
  await waitForNotificationServer();
  await waitFor(() => ourNotifies().length === 1, 'our notification is sent');
  const [notify] = ourNotifies();
  const nameIconTitleText = new RegExp('string "Message Center"\\n\\s+uint32 \\d+\\n\\s+string "[^"]*msgdesk[^"]*"\\n' +
                                       '\\s+string "New support messages"\\n\\s+string "Disk almost full\\n"');
  check(nameIconTitleText.test(notify), 'name, icon, title and text');
  check(/uint32 0\n/.test(notify), 'a first notification replaces nothing');
  check(/string "default"\s+string "View Messages"\s+string "view"\s+string "View Messages"/.test(notify),
        'a default action and a "View messages" action');
  check(/string "urgency"\s+variant\s+byte 1/.test(notify), 'urgency normal');
  check(/string "desktop-entry"\s+variant\s+string "msgdesk"/.test(notify), 'the desktop entry hint');
  await waitFor(() => sandbox.announced(first), 'the message is marked announced once the server showed it');
  await waitFor(() => windowsOfClass('Dunst').length === 1, 'the notification is on the screen');
  const firstId = await answeredId(notify);
  check(firstId > 0, `the server gave it an id (${firstId})`);
  shot('desktop_b_announced.png');

  // A later announcement replaces ours instead of piling up.
  const second = sandbox.addMessage('b-update.xml', 'Update ready');
  forceNextAnnouncement();
  await waitFor(() => ourNotifies().length === 2, 'a later announcement is sent');
  check(ourNotifies()[1].includes(`uint32 ${firstId}\n`), 'it replaces our earlier notification');
  await waitFor(() => sandbox.announced(second), 'the second message is marked announced');
  const ourId = await answeredId(ourNotifies()[1]);

  // Another program's notification, urgent so that it shows on top: its
  // action does not open our viewer.
  const otherId = notifyAsAnotherProgram('Another program');
  check(otherId > 0 && otherId !== ourId, 'another program has a notification of its own');
  await waitFor(() => windowsOfClass('Dunst').some((window) => window.height > 60), 'both notifications show');
  shot('desktop_b_two_notifications.png');
  // Which notification a click reaches is the server's layout; the bus says
  // which one it was.
  check(clickTopNotification(), 'the top notification is clicked');
  await waitFor(() => watch.actionsInvoked().length === 1, 'the server reports the action');
  const [invoked] = watch.actionsInvoked();
  if (invoked?.id === otherId) {
    await waitFor(() => roundTripToDesk(pid), 'msgdesk has handled the action');
    check(!sandbox.viewerRunning(), "another program's action does not open the viewer");
    check(clickTopNotification(), 'our notification is clicked');
    await waitFor(() => watch.actionsInvoked().length === 2, 'the server reports our action');
  } else {
    check(invoked?.id === ourId, 'the click reached our notification');
  }
  check(watch.actionsInvoked().some((action) => action.id === ourId && action.key === 'default'),
        'our default action is invoked');
  await waitFor(() => sandbox.viewerRunning() && sandbox.pagesShown() === 1, 'our action opens the viewer');
  check(await pageBackground(outputFolder, 'desktop_b_viewer.png', shot) < 60,
        "the page follows the desktop's dark colour scheme");
  if (invoked?.id !== otherId) {
    // Our notification was on top: the other one is clicked now, with the
    // viewer hidden first, and must not open it.
    await hideViewer();
    check(clickTopNotification(), "the other program's notification is clicked");
    await waitFor(() => watch.actionsInvoked().some((action) => action.id === otherId), 'its action is reported');
    await waitFor(() => roundTripToDesk(pid), 'msgdesk has handled the action');
    check(!sandbox.viewerRunning(), "another program's action does not open the viewer");
  }
  if (sandbox.viewerRunning()) await hideViewer();

  // A new announcement, then a left click on the icon: the viewer opens
  // and our notification, whose message it shows, is closed.
  const third = sandbox.addMessage('c-news.xml', 'Fresh news');
  forceNextAnnouncement();
  await waitFor(() => ourNotifies().length === 3 && sandbox.announced(third), 'a third announcement');
  const thirdId = await answeredId(ourNotifies()[2]);
  const [panel] = windowsOfClass('xfce4-panel');
  check(Boolean(panel), 'the panel is on the screen');
  if (panel) {
    const shownBefore = sandbox.pagesShown();
    click(panel.x + 14, panel.y + panel.height / 2);
    await waitFor(() => sandbox.pagesShown() === shownBefore + 1, 'a left click on the icon opens the viewer');
    await waitFor(() => watch.closes().includes(thirdId), 'our notification is closed once the viewer shows it');
    await hideViewer();

    // The tray draws our menu itself (its tray runs in a process of its
    // own): a right click shows it, and its first entry ("View Messages")
    // opens the viewer. On a busy machine the tray may drop a press that
    // comes while it is still settling after the viewer covered it, as a
    // person's click can go unanswered: then the person clicks again.
    const menuShown = () => windowsOfClass('wrapper-2.0').some((window) => window.height > 60);
    for (let attempt = 1; attempt <= 3 && !menuShown(); ++attempt) {
      execFileSync('xdotool', ['mousemove', '500', '500', 'sleep', '0.3']);
      click(panel.x + 14, panel.y + panel.height / 2, 3);
      if (await waitQuietly(menuShown, 20)) console.log(`the menu showed at right click ${attempt}`);
    }
    check(watch.menuCalls('GetLayout') > 0, 'the tray asked for our menu');
    check(menuShown(), 'a right click on the icon shows the menu');
    shot('desktop_b_tray_menu.png');
    const shown = sandbox.pagesShown();
    execFileSync('xdotool', ['key', 'Down', 'Return']);
    await waitFor(() => sandbox.pagesShown() === shown + 1, "the menu's View command opens the viewer");
  }
} catch (error) {
  check(false, `no error: ${error.stack}`);
}
await endDesktopTest(sandbox, () => `bus:\n${watch.text().slice(-6000)}`);
