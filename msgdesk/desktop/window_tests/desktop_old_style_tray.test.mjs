// Desktop A: X11 with a window manager (openbox) and an old-style (XEmbed)
// notification area (trayer), no notification server, on a private session
// bus.
//
// The icon sits in the tray; new messages are announced in the toolkit's own
// balloon by the icon, which marks them announced. One click on the icon
// while the balloon shows opens the viewer and nothing else (the toolkit
// reports that press twice: as a click on the balloon and on the icon). A
// single click opens the menu once the double-click time has passed. The
// viewer's window class is the one the desktop entry names.
//
// Run: xvfb-run -a dbus-run-session --config-file=<session_bus.conf> --
//   node desktop_old_style_tray.test.mjs <bin folder> <source folder> <output folder>
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { check, click, read, screenshot, waitFor } from './desktop_test_support.mjs';
import { endDesktopTest, pageBackground, requireDisplay, requirePrograms, Sandbox, start,
         windowsOfClass } from './desktop_environments.mjs';

const [binFolder, sourceFolder, outputFolder] = process.argv.slice(2);
requirePrograms('openbox', 'trayer', 'xdotool', 'xprop', 'import');
requireDisplay();
mkdirSync(outputFolder, { recursive: true });
const shot = (name) => screenshot(outputFolder, name, 1024, 768);

const sandbox = new Sandbox(binFolder, sourceFolder);
// The icon's own small window in the tray, and the larger windows of
// msgdesk: the balloon and the menu.
const trayIcon = () => windowsOfClass('^msgdesk$').find((window) => window.width <= 48 && window.height <= 48);
const largerWindows = () => windowsOfClass('^msgdesk$').filter((window) => window.width > 48 && window.height > 20);
async function hideViewer() {
  for (const viewer of sandbox.viewerProcesses()) process.kill(viewer, 'SIGTERM');
  await waitFor(() => !sandbox.viewerRunning(), 'the viewer ends');
}

try {
  start('openbox', ['--sm-disable'], { env: sandbox.desktopEnvironment });
  start('trayer', ['--edge', 'top', '--align', 'left', '--widthtype', 'pixel', '--width', '120', '--heighttype',
                   'pixel', '--height', '24', '--SetDockType', 'true', '--transparent', 'false', '--tint',
                   '0x303030'], { env: sandbox.desktopEnvironment });
  const first = sandbox.addMessage('a-disk.xml', 'Disk almost full');
  sandbox.startDesk();
  await waitFor(() => sandbox.deskOutput().includes('msgdesk: the tray icon is shown in the system tray'),
                'the icon is in the old-style tray');
  await waitFor(() => Boolean(trayIcon()), "the icon's window is in the tray");
  // The idle source is said last of what the desktop offers.
  await waitFor(() => sandbox.deskOutput().includes('the idle time comes from'), 'msgdesk says what the desktop offers');
  check(!sandbox.deskOutput().includes('notification server'), 'no notification server on this desktop');

  await waitFor(() => sandbox.announced(first), 'the message is announced and marked');
  await waitFor(() => largerWindows().length === 1, "the toolkit's balloon shows by the icon");
  check(/Going to show bubble with text : Disk almost full/.test(sandbox.activityLog()), 'the log names it');
  shot('desktop_a_balloon.png');

  // One click on the icon while the balloon shows: the viewer, no menu.
  const icon = trayIcon();
  click(icon.x + icon.width / 2, icon.y + icon.height / 2);
  await waitFor(() => sandbox.pagesShown() === 1, 'the click opens the viewer');
  // The viewer takes far longer to show than the double-click time after
  // which a menu would have opened.
  check(largerWindows().length === 0, 'and no menu (the balloon is gone too)');
  // Nothing says this desktop prefers dark colours, and its palette is light.
  check(await pageBackground(outputFolder, 'desktop_a_click_under_balloon.png', shot) > 200,
        'the page is light like the desktop');

  // The viewer's window class is what the desktop entry tells docks.
  const [viewerWindow] = windowsOfClass('msgdesk-viewer');
  check(Boolean(viewerWindow), "the viewer's window is on the screen");
  if (viewerWindow) {
    const windowClass = execFileSync('xprop', ['-id', viewerWindow.id, 'WM_CLASS']).toString();
    const entry = read(join(sourceFolder, 'msgdesk/res/msgdesk.desktop'));
    const startupClass = entry.match(/^StartupWMClass=(.*)$/m)?.[1];
    check(Boolean(startupClass) && windowClass.includes(`"${startupClass}"`),
          `the desktop entry's StartupWMClass (${startupClass}) is the viewer's class: ${windowClass.trim()}`);
  }
  await hideViewer();

  // A single click: the menu, once the double-click time has passed.
  click(icon.x + icon.width / 2, icon.y + icon.height / 2);
  await waitFor(() => largerWindows().some((window) => window.height > 60), 'a single click opens the menu');
  shot('desktop_a_tray_menu.png');
  execFileSync('xdotool', ['key', 'Escape']);
  check(sandbox.pagesShown() === 1, 'and not the viewer');
} catch (error) {
  check(false, `no error: ${error.stack}`);
}
await endDesktopTest(sandbox);
