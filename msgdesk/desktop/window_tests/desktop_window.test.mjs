// The Message Center as a user meets it, on a virtual display: msgdesk is
// started with the view switch on a sandbox folder with three messages; its
// viewer shows the page it wrote in the person's own folder (not the one
// planted in the shared message folder); the page's own script tries every
// way to run a command without the person (a launch by address, a
// synthetic click, a form posted by script, a refresh, a replace, a frame)
// and nothing runs; real mouse clicks (xdotool) on the page start a launch
// link's program with its parameter, send a web link to the desktop's
// opener, tick two messages and delete them, open the window's menu, and OK
// hides the window (its browser ends). Later starts with /popnow, /view and
// /exit reach the running window. Screenshots go to the output folder.
//
// Run under a display: xvfb-run -a node desktop_window.test.mjs
//   <bin folder> <source folder> <output folder>
// Element positions come from the viewer's own browser through its
// debugging port (the variable QTWEBENGINE_REMOTE_DEBUGGING of the engine).
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { check, clickElement, click, doubleClick, executable, failures, finish, freePort, PageProbe, read,
         requireDesktopTools, screenshot as saveScreenshot, sleep, startTray, trayIcon, viewerProcesses,
         waitFor } from './desktop_test_support.mjs';

const [binFolder, sourceFolder, outputFolder] = process.argv.slice(2);
const WebSocket = requireDesktopTools(sourceFolder);
const screenshot = (name, width, height) => saveScreenshot(outputFolder, name, width, height);

const root = mkdtempSync(join(tmpdir(), 'orn-desktop-'));
const fakeBin = join(root, 'fake bin');  // a blank, as in "Program Files"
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
// A machine type beside this machine's: the page offers the selector.
mkdirSync(join(messages, 'profile'));
writeFileSync(join(messages, 'profile/profile.xml'), '<profile><os name="Other"><mt>5678</mt></os></profile>');
// What another member of the group could leave in the shared folder.
writeFileSync(join(messages, 'messages.html'), '<a href="launch:/bin/touch,planted">planted</a>');

const tray = await startTray();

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
  const shownPage = /msgdesk: the viewer shows file:\/\/(\S+)/.exec(output)?.[1] ?? '';
  check(shownPage.startsWith(`${root}/run/`) && shownPage.endsWith('/messages.html'),
        `the page shown is the person's own: ${shownPage}`);
  check(viewerProcesses(root) === 1, 'one viewer process while the window shows');
  browser = await PageProbe.open(WebSocket, port);
  const page = browser;
  await page.waitFor('article.message');
  await sleep(500);
  screenshot('desktop_window.png', 900, 640);

  // The page's script, not the person: nothing it starts runs a command.
  const ignored = () => output.split('msgdesk: a navigation the person did not start is ignored').length - 1;
  const attempts = {
    'an address change': 'location.href = launch.href',
    'a synthetic click': 'launch.click()',
    'a form posted by script': 'form.querySelector("input[type=checkbox]").click(); form.submit()',
    'a form submitted by script': 'form.requestSubmit(form.elements.delete)',
    'a refresh': `document.head.append(Object.assign(document.createElement('meta'),
                    { httpEquiv: 'refresh', content: '0;url=' + launch.href }))`,
    'a replace': 'location.replace(launch.href)',
    'a frame': `document.body.append(Object.assign(document.createElement('iframe'), { src: launch.href }))`,
  };
  for (const [what, attempt] of Object.entries(attempts)) {
    const before = ignored();
    await page.evaluate(`{ const launch = document.querySelector('a[href^="launch:" i]');
                           const form = document.forms.messages; ${attempt}; }`);
    await waitFor(() => ignored() > before, `${what} is reported and ignored`, 20);
  }
  await sleep(1000);
  check(!existsSync(join(root, 'launched.txt')), 'no script started the launch link\'s program');
  check(readdirSync(join(messages, 'Read')).filter((n) => n.endsWith('.xml')).length === 3, 'no script deleted a message');
  check(!output.includes('planted'), 'the page planted in the shared folder is never shown');
  await page.evaluate('document.querySelectorAll("input[type=checkbox]:checked").forEach((box) => { box.checked = false; })');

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

  // A choice in the machine selector (by keyboard, as a person makes it)
  // posts the page's form, which msgdesk keeps in messages.ini.
  await page.evaluate('document.querySelector("select[name=msel]").focus()');
  await sleep(300);
  execFileSync('xdotool', ['key', 'Down']);
  await waitFor(() => /^otherMTMandOS=5678/m.test(read(join(messages, 'messages.ini'))),
                'the person\'s choice of machine type is kept');
  await sleep(1000);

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
  await waitFor(() => viewerProcesses(root) === 0, 'no browser stays behind once hidden');

  if (tray) {
    // The tray icon: a right click shows the tray menu, a double click the viewer.
    check(!output.includes('no system tray is available'), 'the icon is in the notification area');
    click(...trayIcon, 3);
    await sleep(1500);
    screenshot('tray_menu_real.png', 400, 200);
    execFileSync('xdotool', ['key', 'Escape']);
    await sleep(300);
    const shown = output.split('msgdesk: the viewer shows file://').length;
    doubleClick(...trayIcon);
    await waitFor(() => output.split('msgdesk: the viewer shows file://').length === shown + 1,
                  'a double click on the tray icon opens the viewer');
    await sleep(1000);
    browser.close();
    browser = await PageProbe.open(WebSocket, port);
    await browser.waitFor('button[name="ok"]');
    await clickElement(browser, 'button[name="ok"]');
    await waitFor(() => viewerProcesses(root) === 0, 'hidden again');
  }

  const shownBefore = output.split('msgdesk: the viewer shows file://').length;
  check(await later('/view') === 0, 'a later /view ends');
  await waitFor(() => output.split('msgdesk: the viewer shows file://').length === shownBefore + 1,
                'the view request opens the viewer again');
  check(viewerProcesses(root) === 1, 'one viewer again');

  check(await later('-exit') === 0, 'a later -exit ends');
  await waitFor(() => firstEnded, 'the exit request ends the running instance');
  await waitFor(() => viewerProcesses(root) === 0, 'ending msgdesk ends its viewer');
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
finish();
