// The Message Center resting in the tray, on a virtual display with a
// notification area: its notification tick starts the scheduled check of a
// loopback message server through the polling engine, the engine installs
// the new message, and the next tick shows the new-message icon and
// announces the message in a balloon (marking it announced). Clicking the
// balloon opens the viewer with the messages; the page's Preferences
// button opens the preferences dialog. Screenshots go to the output folder.
//
// Run under a display: xvfb-run -a node schedule.test.mjs
//   <bin folder> <source folder> <output folder>
import { execFileSync, spawn } from 'node:child_process';
import { cpSync, mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { check, click, clickElement, failures, finish, freePort, PageProbe, read, requireDesktopTools, screenshot,
         sleep, startTray, viewerProcesses, waitFor } from './desktop_test_support.mjs';

const [binFolder, sourceFolder, outputFolder] = process.argv.slice(2);
const WebSocket = requireDesktopTools(sourceFolder);
mkdirSync(outputFolder, { recursive: true });

const root = mkdtempSync(join(tmpdir(), 'orn-schedule-'));
const port = await freePort();
const environment = {
  ...process.env,
  ORN_ROOT: root,
  XDG_RUNTIME_DIR: mkdtempSync(join(tmpdir(), 'orn-runtime-')),
  QTWEBENGINE_DISABLE_SANDBOX: '1',
  QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
};
const run = (program, ...args) => execFileSync(join(binFolder, program), args, { env: environment });
const ornreg = (...args) => run('ornreg', ...args);
const messaging = 'HKLM\\SOFTWARE\\ORN\\Messaging';

// The installation: texts, every message type wanted, the engine and the
// gatherer registered, the publisher's key, logging on, a tick every 2 s.
ornreg('import', '/s', join(sourceFolder, 'msgdesk/res/texts.reg'));
ornreg('import', '/s', join(sourceFolder, 'demo/settings.reg'));
ornreg('add', `${messaging}\\Path`, '/ve', '/d', binFolder, '/f');
ornreg('add', messaging, '/v', 'timeout', '/d', '2', '/f');
for (const [name, value] of [['width', '900'], ['height', '640'], ['x', '0'], ['y', '0']]) {
  ornreg('add', 'HKEY_CURRENT_USER\\Software\\ORN\\Messaging', '/v', name, '/d', value, '/f');
}
run('velpoll', 'register');
run('velpoll', 'register', '--library', join(binFolder, 'libOrnInvo.so'));
mkdirSync(join(root, 'keys'));
run('velsign', 'keygen', join(root, 'keys/publisher.pem'), join(root, 'keys/publisher.pub.pem'));
ornreg('add', messaging, '/v', 'PublisherKeys', '/d', join(root, 'keys/publisher.pub.pem'), '/f');
const messages = join(root, 'ProgramData/ORN/Messages');
mkdirSync(messages, { recursive: true });
writeFileSync(join(messages, 'messages.ini'), '[ORN]\r\nlog=yes\r\n');
const activityLog = () => read(join(messages, 'log.dat'));

// The message server publishes the demo's catalogue.
cpSync(join(sourceFolder, 'demo/catalogue'), join(root, 'catalogue'), { recursive: true });
let serverOutput = '';
const server = spawn(join(binFolder, 'msgserver'), ['--catalogue', join(root, 'catalogue'), '--signing-key',
                     join(root, 'keys/publisher.pem'), '--port', '0'], { env: environment });
server.stdout.on('data', (data) => { serverOutput += data; });
server.stderr.on('data', (data) => { serverOutput += data; });

const tray = await startTray();
let output = '';
let desk;
let deskEnded = false;
const messageFiles = () => readdirSync(messages).filter((name) => name.endsWith('.xml'));
try {
  await waitFor(() => /Listening on (\S+)/.test(serverOutput), 'the message server listens');
  const url = serverOutput.match(/Listening on (\S+)/)[1];
  ornreg('add', messaging, '/v', 'ServerURL', '/d', `${url}/messages`, '/f');

  desk = spawn(join(binFolder, 'msgdesk'), [], { env: environment });
  desk.stdout.on('data', (data) => { output += data; });
  desk.stderr.on('data', () => {});
  desk.on('exit', () => { deskEnded = true; });

  // The first tick starts the scheduled check; the engine installs the
  // welcome message; a later tick announces it.
  await waitFor(() => messageFiles().length > 0, 'the scheduled check installs a message', 90);
  check(/^VELCHECKED=\d/m.test(read(join(messages, 'messages.ini'))), 'the check is stamped in messages.ini');
  await waitFor(() => /Going to show bubble with text : [^\n]*\n?.*Welcome to the Message Center/.test(activityLog()),
                'a tick announces the new messages by their titles');
  // Marked once the balloon has been shown, just after the log line.
  await waitFor(() => messageFiles().some((name) => read(join(messages, name)).includes('bubbleshown')),
                'the announced message is marked announced');
  check(/^TIMEPOPPED=/m.test(read(join(messages, 'messages.ini'))), 'the announcement is stamped');
  await sleep(1500);
  screenshot(outputFolder, 'schedule_balloon.png', 640, 240);

  if (tray) {
    check(!output.includes('no system tray is available'), 'the icon is in the notification area');
    // The balloon, drawn by the toolkit under the icon: a click on it opens
    // the viewer.
    const balloons = execFileSync('xdotool', ['search', '--onlyvisible', '--class', 'msgdesk'], { env: environment })
      .toString().trim().split('\n').filter(Boolean);
    let opened = false;
    for (const id of balloons) {
      const geometry = execFileSync('xdotool', ['getwindowgeometry', '--shell', id]).toString();
      const value = (name) => Number(geometry.match(new RegExp(`${name}=(\\d+)`))[1]);
      console.log(`window ${id}: ${geometry.replace(/\n/g, ' ')}`);
      if (value('WIDTH') < 40 || value('HEIGHT') < 20) continue;
      click(value('X') + value('WIDTH') / 2, value('Y') + value('HEIGHT') / 2);
      opened = await waitFor(() => viewerProcesses(root) === 1, 'a click on the balloon opens the viewer', 20);
      break;
    }
    check(opened, 'the balloon is on the screen and opens the viewer');
    if (opened) {
      await waitFor(() => output.includes('message viewer shows 2 message(s)'), 'the viewer lists both messages');
      await sleep(1500);
      screenshot(outputFolder, 'schedule_viewer.png', 900, 640);

      // The page's Preferences button: the preferences dialog over the window.
      const page = await PageProbe.open(WebSocket, port);
      await page.waitFor('button[name="pref"]');
      await clickElement(page, 'button[name="pref"]');
      const dialogShown = () => {
        try {
          return execFileSync('xdotool', ['search', '--onlyvisible', '--name', 'Message Preferences']).toString().trim() !== '';
        } catch { return false; }
      };
      await waitFor(dialogShown, 'the Preferences button opens the preferences dialog', 20);
      await sleep(1000);
      screenshot(outputFolder, 'schedule_preferences.png', 1000, 800);
      execFileSync('xdotool', ['key', 'Escape']);
      await waitFor(() => !dialogShown(), 'Escape closes the preferences dialog', 20);
      page.close();
    }
  }
} catch (error) {
  check(false, `no error: ${error.stack}`);
} finally {
  if (desk && !deskEnded) {
    desk.kill('SIGTERM');
    await waitFor(() => deskEnded, 'msgdesk ends when asked by the system', 20);
  }
  if (desk && !deskEnded) desk.kill('SIGKILL');
  server.kill();
  tray?.kill();
  if (failures.length) console.log(`msgdesk output:\n${output}\nactivity log:\n${activityLog()}\nserver:\n${serverOutput}`);
  rmSync(root, { recursive: true, force: true });
}
finish();
