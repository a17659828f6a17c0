// What the tests of the real Message Center on a virtual display share:
// skipping when a tool is missing, checks with a failure list, waiting,
// screenshots and clicks through xdotool and ImageMagick, a notification
// area (trayer), the viewer processes of one sandbox, and a probe into the
// viewer's page through its debugging port.
import { execFileSync, spawn } from 'node:child_process';
import { chmodSync, existsSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { createRequire } from 'node:module';
import { join } from 'node:path';

export const SKIP = 77;

// The WebSocket client of the npm package ws, installed beside the browser
// tests' playwright-core (the engine's debugging port speaks the browser
// protocol, but not all of what playwright asks, so the probe speaks it
// itself). Ends the run as skipped when a tool or the display is missing.
export function requireDesktopTools(sourceFolder) {
  const require = createRequire(join(sourceFolder, 'msgdesk/viewer/browser_tests/package.json'));
  let WebSocket;
  try {
    ({ WebSocket } = require('ws'));
  } catch {
    console.log('ws is not installed (scripts/setup.sh installs it): skipped');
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
  return WebSocket;
}

export const failures = [];
export function check(condition, what) {
  if (!condition) failures.push(what);
  console.log(`${condition ? 'ok  ' : 'FAIL'} ${what}`);
}
export function finish() {
  console.log(`${failures.length ? 'FAILED' : 'passed'}: ${failures.length} failure(s)`);
  process.exit(failures.length ? 1 : 0);
}
export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
export async function waitFor(test, what, seconds = 60) {
  for (let i = 0; i < seconds * 10; ++i) {
    if (test()) return true;
    await sleep(100);
  }
  check(false, `in time: ${what}`);
  return false;
}
export function freePort() {
  return new Promise((resolve) => {
    const server = createServer().listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}
export const read = (path) => (existsSync(path) ? readFileSync(path, 'utf8') : '');
export function executable(path, text) {
  writeFileSync(path, text);
  chmodSync(path, 0o755);
}

// The top-left part of the screen, saved as outputFolder/name.
export function screenshot(outputFolder, name, width, height) {
  const path = join(outputFolder, name);
  execFileSync('import', ['-window', 'root', '-crop', `${width}x${height}+0+0`, path]);
  console.log(`screenshot: ${path}`);
}
export function click(x, y, button = 1) {
  execFileSync('xdotool', ['mousemove', String(Math.round(x)), String(Math.round(y)), 'click', String(button)]);
}
export function doubleClick(x, y) {
  execFileSync('xdotool', ['mousemove', String(x), String(y), 'click', '--repeat', '2', '--delay', '80', '1']);
}

// A notification area along the top-left edge of the virtual display, when
// the system has one; the first icon sits at trayIcon. Null without trayer.
export const trayIcon = [12, 12];
export async function startTray() {
  try {
    execFileSync('which', ['trayer']);
  } catch {
    console.log('trayer is missing: the tray part is skipped');
    return null;
  }
  const tray = spawn('trayer', ['--edge', 'top', '--align', 'left', '--widthtype', 'pixel', '--width', '120',
                                '--heighttype', 'pixel', '--height', '24', '--SetDockType', 'false',
                                '--transparent', 'false', '--tint', '0x303030'], { stdio: 'ignore' });
  await sleep(1000);
  return tray;
}

// The msgdesk-viewer processes started for the sandbox at root.
export function viewerProcesses(root) {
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

// The viewer's page through its debugging port: evaluates expressions.
export class PageProbe {
  // Waits (up to `seconds`) until the viewer's browser serves its debugging
  // port and lists the page: the browser starts that server on its own
  // thread, and a loaded machine may show the page first.
  static async open(WebSocket, port, seconds = 60) {
    let target;
    let lastError = 'no page listed';
    for (let i = 0; i < seconds * 10 && !target; ++i) {
      try {
        const targets = await (await fetch(`http://127.0.0.1:${port}/json`)).json();
        target = targets.find((t) => t.type === 'page');
      } catch (error) {
        lastError = error.message;
      }
      if (!target) await sleep(100);
    }
    if (!target) throw new Error(`the viewer's debugging port ${port} lists no page: ${lastError}`);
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
    // A viewer that ends (or crashes) answers nothing more: every question
    // still open fails at once instead of waiting for ever.
    socket.on('close', () => {
      for (const answer of this.pending.values()) answer({ error: 'the viewer\'s page went away' });
      this.pending.clear();
    });
  }
  // Answers the expression's value; throws when the page does not answer
  // within a minute or goes away.
  async evaluate(expression) {
    if (this.socket.readyState !== this.socket.OPEN) throw new Error('the viewer\'s page went away');
    const id = this.next++;
    const answer = await new Promise((resolve) => {
      const timer = setTimeout(() => resolve({ error: `no answer in time to ${expression}` }), 60000);
      this.pending.set(id, (reply) => { clearTimeout(timer); resolve(reply); });
      this.socket.send(JSON.stringify({ id, method: 'Runtime.evaluate',
                                        params: { expression, returnByValue: true } }));
    });
    if (answer.error) throw new Error(typeof answer.error === 'string' ? answer.error : JSON.stringify(answer.error));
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
// Clicks the element; the window sits at the screen's top-left corner
// without decorations, so page coordinates are screen coordinates.
export async function clickElement(page, selector, index = 0) {
  const centres = await page.centres(selector);
  if (centres.length <= index) throw new Error(`no element ${selector}`);
  click(...centres[index]);
}
