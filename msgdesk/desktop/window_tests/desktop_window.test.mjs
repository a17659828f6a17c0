// The Message Center as a user meets it, on a virtual display: msgdesk is
// started with the view switch on a sandbox folder with three messages; its
// viewer shows the page; real mouse clicks (xdotool) on the page start a
// launch link's program with its parameter, send a web link to the desktop's
// opener, tick two messages and delete them, open the window's menu, and OK
// hides the window (its browser ends). Later starts with /popnow, /view and
// /exit reach the running window. Screenshots go to the output folder.
//
// Run under a display: xvfb-run -a node desktop_window.test.mjs
//   <bin folder> <source folder> <output folder>
// Element positions come from the viewer's own browser through its
// debugging port (the variable QTWEBENGINE_REMOTE_DEBUGGING of the engine).
import { execFileSync, spawn } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync,
         writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const SKIP = 77;
const [binFolder, sourceFolder, outputFolder] = process.argv.slice(2);
const require = createRequire(join(sourceFolder, 'msgdesk/viewer/browser_tests/package.json'));
let WebSocket;
try {
  // The WebSocket client that playwright-core carries (the engine's debugging
  // port speaks the browser protocol, but not all of what playwright asks).
  WebSocket = require('playwright-core/lib/utilsBundle').ws;
} catch {
  console.log('playwright-core is not installed (scripts/setup.sh installs it): skipped');
  process.exit(SKIP);
}
for (const tool of ['xdotool', 'import']) {
  try { execFileSync('which', [tool]); } catch {
    console.log(`${tool} is missing: skipped`);
    process.exit(SKIP);
  }
}
if (!process.env.DISPLAY) {
  console.log('no display (run under xvfb-run): skipped');
  process.exit(SKIP);
}

const failures = [];
function check(condition, what) {
  if (!condition) failures.push(what);
  console.log(`${condition ? 'ok  ' : 'FAIL'} ${what}`);
}
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
async function waitFor(test, what, seconds = 60) {
  for (let i = 0; i < seconds * 10; ++i) {
    if (test()) return true;
    await sleep(100);
  }
  check(false, `in time: ${what}`);
  return false;
}
function freePort() {
  return new Promise((resolve) => {
    const server = createServer().listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}
const read = (path) => (existsSync(path) ? readFileSync(path, 'utf8') : '');
function executable(path, text) {
  writeFileSync(path, text);
  chmodSync(path, 0o755);
}

const root = mkdtempSync(join(tmpdir(), 'orn-desktop-'));
const fakeBin = join(root, 'fakebin');
mkdirSync(fakeBin);
mkdirSync(outputFolder, { recursive: true });
const port = await freePort();
const environment = {
  ...process.env,
  ORN_ROOT: root,
  XDG_RUNTIME_DIR: mkdtempSync(join(tmpdir(), 'orn-runtime-')),
  PATH: `${fakeBin}:${process.env.PATH}`,
  QTWEBENGINE_DISABLE_SANDBOX: '1',
  QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
};
const ornreg = (...args) => execFileSync(join(binFolder, 'ornreg'), args, { env: environment });
const msgdesk = join(binFolder, 'msgdesk');
// Starts a later msgdesk and waits for its end; answers its exit status.
function later(switchText) {
  return new Promise((resolve) => {
    const child = spawn(msgdesk, [switchText], { env: environment, stdio: 'ignore' });
    child.on('exit', (code) => resolve(code));
  });
}
function viewerProcesses() {
  let count = 0;
  for (const id of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const program = readFileSync(`/proc/${id}/cmdline`, 'utf8').split('\0')[0];
      if (program.endsWith('/msgdesk-viewer') && readFileSync(`/proc/${id}/environ`, 'utf8').includes(`ORN_ROOT=${root}\0`)) {
        ++count;
      }
    } catch { /* ended meanwhile */ }
  }
  return count;
}
function screenshot(name, width, height) {
  const path = join(outputFolder, name);
  execFileSync('import', ['-window', 'root', '-crop', `${width}x${height}+0+0`, path], { env: environment });
  console.log(`screenshot: ${path}`);
}
function click(x, y, button = 1) {
  execFileSync('xdotool', ['mousemove', String(Math.round(x)), String(Math.round(y)), 'click', String(button)]);
}
// The viewer's page through its debugging port: evaluates expressions.
class PageProbe {
  static async open() {
    const targets = await (await fetch(`http://127.0.0.1:${port}/json`)).json();
    const target = targets.find((t) => t.type === 'page');
    const socket = new WebSocket(target.webSocketDebuggerUrl);
    await new Promise((resolve, reject) => { socket.on('open', resolve); socket.on('error', reject); });
    return new PageProbe(socket);
  }
  constructor(socket) {
    this.socket = socket;
    this.next = 1;
    this.pending = new Map();
    socket.on('message', (data) => {
      const answer = JSON.parse(data.toString());
      this.pending.get(answer.id)?.(answer);
      this.pending.delete(answer.id);
    });
  }
  async evaluate(expression) {
    const id = this.next++;
    this.socket.send(JSON.stringify({ id, method: 'Runtime.evaluate', params: { expression, returnByValue: true } }));
    const answer = await new Promise((resolve) => this.pending.set(id, resolve));
    return answer.result?.result?.value;
  }
  // Centres of the elements the selector finds, in page coordinates.
  async centres(selector) {
    return await this.evaluate(`[...document.querySelectorAll(${JSON.stringify(selector)})].map((e) => {
      const r = e.getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })`) ?? [];
  }
  async waitFor(selector) {
    for (let i = 0; i < 300; ++i) {
      if ((await this.centres(selector)).length) return true;
      await sleep(100);
    }
    check(false, `in time: element ${selector}`);
    return false;
  }
  close() { this.socket.close(); }
}
async function clickElement(page, selector, index = 0) {
  const centres = await page.centres(selector);
  if (centres.length <= index) throw new Error(`no element ${selector}`);
  // The window sits at the screen's top-left corner without decorations, so
  // page coordinates are screen coordinates.
  click(...centres[index]);
}

// The installation: texts, every message type wanted, the window's place.
ornreg('import', '/s', join(sourceFolder, 'msgdesk/res/texts.reg'));
ornreg('import', '/s', join(sourceFolder, 'demo/settings.reg'));
for (const [name, value] of [['width', '900'], ['height', '640'], ['x', '0'], ['y', '0']]) {
  ornreg('add', 'HKEY_CURRENT_USER\\Software\\ORN\\Messaging', '/v', name, '/d', value, '/f');
}
executable(join(fakeBin, 'xdg-open'), `#!/bin/sh\necho "$1" >> '${root}/opened.txt'\n`);
executable(join(fakeBin, 'launched.sh'), `#!/bin/sh\necho "$1" > '${root}/launched.txt'\n`);
const messages = join(root, 'ProgramData/ORN/Messages');
mkdirSync(messages, { recursive: true });
const message = (title, extra) => `<?xml version="1.0" encoding="UTF-8"?>
<message><title>${title}</title><body>Body of ${title}.</body><category>5</category><priority>3</priority>${extra}</message>\n`;
writeFileSync(join(messages, 'a-launch.xml'), message('Run the tool',
  `<launch1><text>Start the tool</text><app>${join(fakeBin, 'launched.sh')}</app><param1>hello</param1></launch1>`));
writeFileSync(join(messages, 'b-web.xml'), message('Read more',
  '<url>https://example.test/support</url><urltext>Support pages</urltext>'));
writeFileSync(join(messages, 'c-plain.xml'), message('Plain news', ''));

// A notification area on the virtual display (when the system has one),
// along the top-left edge; the icon sits near its left end.
let tray;
const trayIcon = [12, 12];
try {
  execFileSync('which', ['trayer']);
  tray = spawn('trayer', ['--edge', 'top', '--align', 'left', '--widthtype', 'pixel', '--width', '120',
                          '--heighttype', 'pixel', '--height', '24', '--SetDockType', 'false',
                          '--transparent', 'false', '--tint', '0x303030'], { stdio: 'ignore' });
  await sleep(1000);
} catch {
  console.log('trayer is missing: the tray part is skipped');
}

let output = '';
const first = spawn(msgdesk, ['/view'], { env: environment });
first.stdout.on('data', (data) => { output += data; });
first.stderr.on('data', () => {});
let firstEnded = false;
first.on('exit', () => { firstEnded = true; });

let browser;
try {
  await waitFor(() => output.includes('msgdesk: the viewer shows file://'), 'the viewer shows the page');
  check(output.includes('message viewer shows 3 message(s)'), 'three messages on the page');
  check(viewerProcesses() === 1, 'one viewer process while the window shows');
  browser = await PageProbe.open();
  const page = browser;
  await page.waitFor('article.message');
  await sleep(500);
  screenshot('desktop_window.png', 900, 640);

  await clickElement(page, 'a[href^="launch:" i]');
  await waitFor(() => read(join(root, 'launched.txt')) === 'hello\n', 'the launch link starts its program with its parameter');

  await clickElement(page, 'a[href^="https://example.test"]');
  await waitFor(() => read(join(root, 'opened.txt')).includes('https://example.test/support'),
                'the web link goes to the desktop opener');

  // Tick two messages and delete them.
  check((await page.centres('input[type="checkbox"]')).length === 3, 'a check box per message');
  for (const index of [0, 2]) await clickElement(page, 'input[type="checkbox"]', index);
  await sleep(300);
  check(await page.evaluate('document.querySelectorAll("input[type=checkbox]:checked").length') === 2,
        'two messages ticked');
  await clickElement(page, 'button[name="delete"]');
  await waitFor(() => output.includes('message viewer shows 1 message(s)'), 'the deletion refreshes the page');
  await waitFor(() => readdirSync(join(messages, 'Read')).filter((n) => n.endsWith('.xml')).length === 1,
                'two message files deleted');
  await sleep(1000);
  await page.waitFor('article.message');
  check((await page.centres('article.message')).length === 1, 'one message left on the page');
  screenshot('desktop_window_after_delete.png', 900, 640);

  // The window's own menu, drawn by msgdesk at the mouse.
  click(450, 500, 3);
  await sleep(1500);
  screenshot('window_menu.png', 900, 640);
  execFileSync('xdotool', ['key', 'Escape']);
  await sleep(300);

  check(await later('/popnow') === 0, 'a later /popnow ends');
  await waitFor(() => output.includes('msgdesk: pop-now request:'), 'the pop-now request reaches the window');

  await clickElement(page, 'button[name="ok"]');
  await waitFor(() => output.includes('msgdesk: the window hides'), 'OK hides the window');
  await waitFor(() => viewerProcesses() === 0, 'no browser stays behind once hidden');

  if (tray) {
    // The tray icon: a right click shows the tray menu, a double click the viewer.
    check(!output.includes('no system tray is available'), 'the icon is in the notification area');
    click(...trayIcon, 3);
    await sleep(1500);
    screenshot('tray_menu_real.png', 400, 200);
    execFileSync('xdotool', ['key', 'Escape']);
    await sleep(300);
    const shown = output.split('msgdesk: the viewer shows file://').length;
    execFileSync('xdotool', ['mousemove', String(trayIcon[0]), String(trayIcon[1]), 'click', '--repeat', '2',
                             '--delay', '80', '1']);
    await waitFor(() => output.split('msgdesk: the viewer shows file://').length === shown + 1,
                  'a double click on the tray icon opens the viewer');
    await sleep(1000);
    browser.close();
    browser = await PageProbe.open();
    await browser.waitFor('button[name="ok"]');
    await clickElement(browser, 'button[name="ok"]');
    await waitFor(() => viewerProcesses() === 0, 'hidden again');
  }

  const shownBefore = output.split('msgdesk: the viewer shows file://').length;
  check(await later('/view') === 0, 'a later /view ends');
  await waitFor(() => output.split('msgdesk: the viewer shows file://').length === shownBefore + 1,
                'the view request opens the viewer again');
  check(viewerProcesses() === 1, 'one viewer again');

  check(await later('-exit') === 0, 'a later -exit ends');
  await waitFor(() => firstEnded, 'the exit request ends the running instance');
  await waitFor(() => viewerProcesses() === 0, 'ending msgdesk ends its viewer');
  check(!existsSync(join(root, 'autostart/msgdesk.desktop')), 'exiting removes the autostart entry');
} catch (error) {
  check(false, `no error: ${error.stack}`);
} finally {
  browser?.close();
  if (!firstEnded) first.kill('SIGKILL');
  tray?.kill();
  if (failures.length) console.log(`msgdesk output:\n${output}`);
  rmSync(root, { recursive: true, force: true });
}
console.log(`${failures.length ? 'FAILED' : 'passed'}: ${failures.length} failure(s)`);
process.exit(failures.length ? 1 : 0);
