// The desktops the end-to-end tests put the Message Center on, built from
// Debian's packages on a private session bus (the test runs under
// dbus-run-session with platform/desktop/tests/session_bus.conf, which
// starts nothing on demand): a window manager (openbox), an old-style
// notification area (trayer), a modern tray (the Xfce panel, a
// StatusNotifierItem host), a notification server (dunst) and a headless
// Wayland compositor (weston). Also: a sandbox with messages for msgdesk,
// a watch on the notification calls of the bus, and D-Bus calls with gdbus.
import { execFileSync, spawn } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, renameSync, rmSync,
         writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { check, failures, finish, read, SKIP, sleep, waitFor } from './desktop_test_support.mjs';

// Ends the run as skipped when a program of the desktop is missing.
export function requirePrograms(...programs) {
  for (const program of programs) {
    try { execFileSync('which', [program], { stdio: 'ignore' }); } catch {
      console.log(`${program} is missing (scripts/setup.sh installs it): skipped`);
      process.exit(SKIP);
    }
  }
  if (!process.env.DBUS_SESSION_BUS_ADDRESS) {
    console.log('no session bus (run under dbus-run-session): skipped');
    process.exit(SKIP);
  }
}

// Ends the run as skipped without an X display.
export function requireDisplay() {
  if (!process.env.DISPLAY) {
    console.log('no display (run under xvfb-run): skipped');
    process.exit(SKIP);
  }
}

// The end of a desktop test: everything it started is ended, what the
// programs said is shown when something failed, the sandbox goes.
export async function endDesktopTest(sandbox, moreOnFailure = () => '') {
  await stopAll();
  if (failures.length) {
    console.log(`activity log:\n${sandbox.activityLog()}`);
    console.log(moreOnFailure());
    console.log(`desktop:\n${startedOutput()}`);
  }
  sandbox.remove();
  finish();
}

// Programs started by the test, ended by it (each by its own id) at the end.
const started = [];
export function start(program, args, options = {}) {
  const child = spawn(program, args, { stdio: ['ignore', 'pipe', 'pipe'], ...options });
  const entry = { child, output: '', ended: false };
  child.stdout.on('data', (data) => { entry.output += data; });
  child.stderr.on('data', (data) => { entry.output += data; });
  child.on('exit', () => { entry.ended = true; });
  child.on('error', (error) => { entry.output += String(error); entry.ended = true; });
  started.push(entry);
  return entry;
}
export async function stop(entry) {
  if (!entry || entry.ended) return;
  entry.child.kill('SIGTERM');
  if (!(await waitQuietly(() => entry.ended, 10))) entry.child.kill('SIGKILL');
}
// What the programs of the desktop said, for a failed run.
export function startedOutput() {
  return started.map((entry) => `--- ${entry.child.spawnargs.join(' ')}\n${entry.output.slice(-3000)}`).join('\n');
}
export async function stopAll() {
  for (const entry of started.reverse()) await stop(entry);
}
// Waits for the condition at most that long; whether it came (no failure is
// recorded).
export async function waitQuietly(test, seconds) {
  for (let i = 0; i < seconds * 10; ++i) {
    if (test()) return true;
    await sleep(100);
  }
  return false;
}

// A sandbox for msgdesk: texts and settings imported, logging on, the tick
// every 2 s, the window's place at the top left.
export class Sandbox {
  constructor(binFolder, sourceFolder, environment = {}) {
    this.binFolder = binFolder;
    this.root = mkdtempSync(join(tmpdir(), 'orn-desktops-'));
    this.runtime = mkdtempSync(join(tmpdir(), 'orn-runtime-'));
    this.environment = {
      ...process.env,
      ORN_ROOT: this.root,
      XDG_RUNTIME_DIR: this.runtime,
      QTWEBENGINE_DISABLE_SANDBOX: '1',
      NO_AT_BRIDGE: '1',
      ...environment,
    };
    // The desktop's own programs keep their settings and caches here too,
    // apart from other tests' desktops.
    this.desktopEnvironment = {
      ...this.environment,
      XDG_CONFIG_HOME: join(this.root, 'config'),
      XDG_CACHE_HOME: join(this.root, 'cache'),
      XDG_DATA_HOME: join(this.root, 'data'),
    };
    this.messages = join(this.root, 'ProgramData/ORN/Messages');
    mkdirSync(this.messages, { recursive: true });
    const ornreg = (...args) => this.run('ornreg', ...args);
    ornreg('import', '/s', join(sourceFolder, 'msgdesk/res/texts.reg'));
    ornreg('import', '/s', join(sourceFolder, 'demo/settings.reg'));
    ornreg('add', 'HKLM\\SOFTWARE\\ORN\\Messaging', '/v', 'timeout', '/d', '2', '/f');
    for (const [name, value] of [['width', '700'], ['height', '400'], ['x', '0'], ['y', '0']]) {
      ornreg('add', 'HKEY_CURRENT_USER\\Software\\ORN\\Messaging', '/v', name, '/d', value, '/f');
    }
    writeFileSync(join(this.messages, 'messages.ini'), '[ORN]\r\nlog=yes\r\n');
  }
  run(program, ...args) {
    return execFileSync(join(this.binFolder, program), args, { env: this.environment }).toString();
  }
  // A new message; answers its file.
  addMessage(name, title) {
    const path = join(this.messages, name);
    writeFileSync(path, `<?xml version="1.0" encoding="UTF-8"?>\n<message><title>${title}</title>` +
                        `<body>Body of ${title}.</body><category>5</category><priority>3</priority></message>\n`);
    return path;
  }
  announced(path) { return read(path).includes('<bubbleshown>yes</bubbleshown>'); }
  // A file of the message folder.
  read(name) { return read(join(this.messages, name)); }
  // Sets a key of messages.ini's section, as the program's own writes do.
  setIni(key, value) {
    const path = join(this.messages, 'messages.ini');
    const lines = read(path).split('\r\n').filter((line) => !line.toLowerCase().startsWith(`${key.toLowerCase()}=`));
    lines.splice(lines.indexOf('[ORN]') + 1, 0, `${key}=${value}`);
    writeFileSync(path, lines.join('\r\n'));
  }
  activityLog() { return read(join(this.messages, 'log.dat')); }
  // msgdesk itself, started without switches.
  startDesk(environment = {}) {
    this.desk = start(join(this.binFolder, 'msgdesk'), [], { env: { ...this.environment, ...environment } });
    return this.desk;
  }
  deskOutput() { return this.desk?.output ?? ''; }
  // How many times the viewer has loaded the page.
  pagesShown() { return this.deskOutput().split('msgdesk: the viewer shows file://').length - 1; }
  // The viewer processes of this sandbox.
  viewerProcesses() {
    const found = [];
    for (const id of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
      try {
        const program = readFileSync(`/proc/${id}/cmdline`, 'utf8').split('\0')[0];
        if (program.endsWith('/msgdesk-viewer') &&
            readFileSync(`/proc/${id}/environ`, 'utf8').includes(`ORN_ROOT=${this.root}\0`)) found.push(Number(id));
      } catch { /* ended meanwhile */ }
    }
    return found;
  }
  viewerRunning() { return this.viewerProcesses().length > 0; }
  remove() {
    rmSync(this.root, { recursive: true, force: true });
    rmSync(this.runtime, { recursive: true, force: true });
  }
}

// gdbus on the session bus; answers its output, or null when the call failed.
export function gdbus(...args) {
  try {
    return execFileSync('gdbus', ['call', '--session', ...args], { stdio: ['ignore', 'pipe', 'pipe'] }).toString();
  } catch {
    return null;
  }
}
// The items the status-notifier watcher knows ("" without a watcher).
export function registeredItems() {
  return gdbus('--dest', 'org.kde.StatusNotifierWatcher', '--object-path', '/StatusNotifierWatcher', '--method',
               'org.freedesktop.DBus.Properties.Get', 'org.kde.StatusNotifierWatcher',
               'RegisteredStatusNotifierItems') ?? '';
}
// A round trip to msgdesk's own connection: once it answers, msgdesk has
// handled every message the bus gave it before (they arrive in order).
export function roundTripToDesk(pid) {
  return gdbus('--dest', `org.kde.StatusNotifierItem-${pid}-1`, '--object-path', '/StatusNotifierItem', '--method',
               'org.freedesktop.DBus.Properties.Get', 'org.kde.StatusNotifierItem', 'Id') !== null;
}
// A notification of another program, with a default action; answers its id.
export function notifyAsAnotherProgram(summary) {
  const answer = gdbus('--dest', 'org.freedesktop.Notifications', '--object-path', '/org/freedesktop/Notifications',
                       '--method', 'org.freedesktop.Notifications.Notify', 'other-program', '0', '', summary,
                       'A notification that is not ours', '["default", "Open"]', '{}', '0');
  return Number(answer?.match(/uint32 (\d+)/)?.[1] ?? 0);
}

// The calls to the notification server and its signals, and the calls of
// trays to the menus items export, as the bus carries them.
export class NotificationWatch {
  constructor() {
    this.monitor = start('dbus-monitor', ['--session', "interface='org.freedesktop.Notifications'",
                                          "interface='com.canonical.dbusmenu'", "type='method_return'"]);
  }
  menuCalls(member) {
    return this.text().split('\n').filter((line) => line.includes('interface=com.canonical.dbusmenu') &&
                                                     line.includes(`member=${member}`)).length;
  }
  text() { return this.monitor.output; }
  // Each Notify call: its arguments as dbus-monitor prints them.
  notifyCalls() {
    return this.text().split(/\n(?=method call|signal|method return|error)/)
      .filter((block) => block.startsWith('method call') && block.includes('member=Notify'));
  }
  // The ids the server gave back to the Notify calls of msgdesk's app name.
  actionsInvoked() {
    return [...this.text().matchAll(/member=ActionInvoked\n\s+uint32 (\d+)\n\s+string "([^"]*)"/g)]
      .map((match) => ({ id: Number(match[1]), key: match[2] }));
  }
  closes() {
    return [...this.text().matchAll(/member=CloseNotification\n\s+uint32 (\d+)/g)].map((match) => Number(match[1]));
  }
}

// dunst with a configuration for the tests: notifications stay until they
// are clicked (whatever time-out their sender asks for), and a left click
// invokes the default action.
export function startNotificationServer(sandbox, environment = sandbox.desktopEnvironment) {
  const config = join(sandbox.root, 'dunstrc');
  writeFileSync(config, `[global]
    font = DejaVu Sans 10
    width = 320
    origin = top-right
    offset = 10x40
    follow = none
    idle_threshold = 0
    show_indicators = yes
    mouse_left_click = do_action, close_current
    mouse_right_click = close_current
[urgency_low]
    timeout = 0
[urgency_normal]
    timeout = 0
[urgency_critical]
    timeout = 0
[stay_until_clicked]
    appname = "*"
    override_dbus_timeout = 0
`);
  return start('dunst', ['-conf', config], { env: environment });
}
export async function waitForNotificationServer() {
  return waitFor(() => gdbus('--dest', 'org.freedesktop.Notifications', '--object-path',
                             '/org/freedesktop/Notifications', '--method',
                             'org.freedesktop.Notifications.GetServerInformation') !== null,
                 'the notification server answers', 60);
}

// The Xfce panel with nothing but its tray (which hosts StatusNotifierItems
// and is an old-style tray too), at the top left of the screen; its
// settings daemon is started here, as the bus starts nothing.
export function startModernTray(sandbox, environment = sandbox.desktopEnvironment) {
  const channel = join(environment.XDG_CONFIG_HOME, 'xfce4/xfconf/xfce-perchannel-xml');
  mkdirSync(channel, { recursive: true });
  copyFileSync(new URL('./xfce4-panel.xml', import.meta.url), join(channel, 'xfce4-panel.xml'));
  const settings = start(xfconfDaemon(), [], { env: environment });
  const panel = start('xfce4-panel', ['--disable-wm-check'], { env: environment });
  return { settings, panel };
}
function xfconfDaemon() {
  for (const folder of ['/usr/lib/x86_64-linux-gnu', '/usr/lib/aarch64-linux-gnu', '/usr/lib']) {
    const path = join(folder, 'xfce4/xfconf/xfconfd');
    if (existsSync(path)) return path;
  }
  return 'xfconfd';
}
export async function waitForModernTray() {
  return waitFor(() => (gdbus('--dest', 'org.kde.StatusNotifierWatcher', '--object-path', '/StatusNotifierWatcher',
                              '--method', 'org.freedesktop.DBus.Properties.Get', 'org.kde.StatusNotifierWatcher',
                              'IsStatusNotifierHostRegistered') ?? '').includes('true'),
                 'the modern tray runs', 60);
}

// Stand-ins for the settings portal's colour scheme (1 dark, 2 light) and
// GNOME's idle monitor, built with the tests.
export async function startDesktopServices(sandbox, { colorScheme, idleSeconds } = {}) {
  const args = [];
  if (colorScheme !== undefined) args.push('--color-scheme', String(colorScheme));
  if (idleSeconds !== undefined) args.push('--idle-seconds', String(idleSeconds));
  const services = start(join(sandbox.binFolder, '../tests/desktop_services_standin'), args,
                         { env: sandbox.desktopEnvironment });
  await waitFor(() => services.output.includes('ready'), 'the stand-in desktop services run');
  return services;
}

// The red, green and blue (0 to 255) of a pixel of a screenshot.
export function colourAt(file, x, y) {
  const at = `${Math.round(x)},${Math.round(y)}`;
  const format = `%[fx:int(255*p{${at}}.r)] %[fx:int(255*p{${at}}.g)] %[fx:int(255*p{${at}}.b)]`;
  return execFileSync('convert', [file, '-format', format, 'info:']).toString().trim().split(' ').map(Number);
}
const brightness = ([red, green, blue]) => 0.2126 * red + 0.7152 * green + 0.0722 * blue;

// Waits until the viewer's page is drawn (its OK button, near the top right,
// shows the page's blue), saving the screenshot as outputFolder/name; then
// answers the brightness of the page's own background below the messages.
export async function pageBackground(outputFolder, name, takeScreenshot) {
  const file = join(outputFolder, name);
  let background = -1;
  const deadline = Date.now() + 30000;  // each look takes a screenshot
  const drawn = () => {
    if (Date.now() > deadline) return true;
    const [viewer] = windowsOfClass('msgdesk-viewer');
    if (!viewer) return false;
    takeScreenshot(name);
    background = brightness(colourAt(file, viewer.x + viewer.width / 2, viewer.y + viewer.height - 15));
    for (let x = viewer.x + viewer.width - 70; x < viewer.x + viewer.width - 10; x += 5) {
      const [red, , blue] = colourAt(file, x, viewer.y + 27);
      if (blue > red + 60) return true;
    }
    return false;
  };
  await waitFor(drawn, 'the page is drawn', 60);
  check(Date.now() <= deadline, 'the page is drawn within 30 s');
  return background;
}

// Windows on the X display, by class: where they are on the screen
// (xwininfo's absolute position, which a window manager's frame does not
// shift) and their size.
export function windowsOfClass(windowClass) {
  let ids = [];
  try {
    ids = execFileSync('xdotool', ['search', '--onlyvisible', '--class', windowClass]).toString().trim()
      .split('\n').filter(Boolean);
  } catch { return []; }
  const found = [];
  for (const id of ids) {
    let info = '';
    try { info = execFileSync('xwininfo', ['-id', id]).toString(); } catch { continue; }  // gone meanwhile
    const value = (name) => Number(info.match(new RegExp(`${name}:\\s+(-?\\d+)`))?.[1] ?? 0);
    found.push({ id, x: value('Absolute upper-left X'), y: value('Absolute upper-left Y'), width: value('Width'),
                 height: value('Height') });
  }
  return found;
}

// A headless weston with Xwayland (for X programs such as dunst); answers
// its Wayland display name and the X display it serves.
export async function startWeston(folder, environment) {
  const socket = `orn-test-${process.pid}`;
  const log = join(folder, 'weston.log');
  const weston = start('weston', ['--backend=headless-backend.so', '--use-pixman', '--width=1024', '--height=768',
                                  `--socket=${socket}`, '--idle-time=0', '--debug', '--xwayland', `--log=${log}`],
                       { env: environment });
  const ready = await waitFor(() => existsSync(join(environment.XDG_RUNTIME_DIR, socket)) &&
                                    /xserver listening on display (:\d+)/.test(read(log)),
                              'weston runs', 60);
  const xDisplay = read(log).match(/xserver listening on display (:\d+)/)?.[1];
  return { weston, ready, socket, xDisplay };
}
// A screenshot of the whole weston screen, saved as outputFolder/name.
export async function westonScreenshot(environment, folder, outputFolder, name) {
  const shots = join(folder, 'shots');
  mkdirSync(shots, { recursive: true });
  try {
    execFileSync('weston-screenshooter', [], { cwd: shots, env: environment, timeout: 30000 });
  } catch (error) {
    check(false, `weston-screenshooter: ${error.message}`);
    return;
  }
  const taken = readdirSync(shots).filter((file) => file.endsWith('.png'));
  if (!taken.length) return;
  renameSync(join(shots, taken[0]), join(outputFolder, name));
  console.log(`screenshot: ${join(outputFolder, name)}`);
}
