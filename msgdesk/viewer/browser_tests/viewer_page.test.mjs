// Opens the generated message page in the system's headless browser, uses it
// as a reader would (tick and delete, preferences, OK, help, the machine
// selector, a launch link, a web link) and checks that every address the page
// navigates to becomes the right command. Also checks that a message whose
// title holds markup shows it as text and runs nothing.
//
// usage: node viewer_page.test.mjs <page fixture program> <navigation program>
//                                  <folder of message_t.html> <output folder>
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, existsSync, mkdirSync, cpSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const SKIP = 77;
const [fixtureProgram, navigationProgram, templateFolder, outputFolder] = process.argv.slice(2);
const browserPath = '/usr/bin/chromium';

let playwright;
try {
  playwright = await import('playwright-core');
} catch {
  console.log('playwright-core is not installed (scripts/setup.sh installs it): skipped');
  process.exit(SKIP);
}
if (!existsSync(browserPath)) {
  console.log(`${browserPath} is missing: skipped`);
  process.exit(SKIP);
}

const failures = [];
function check(condition, what) {
  if (!condition) failures.push(what);
  console.log(`${condition ? 'ok  ' : 'FAIL'} ${what}`);
}

const root = mkdtempSync(join(tmpdir(), 'orn-browser-'));
const environment = { ...process.env, ORN_ROOT: root };
// A fresh profile of its own for every run.
const context = await playwright.chromium.launchPersistentContext(join(root, 'browser-profile'), {
  executablePath: browserPath,
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
         '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  viewport: { width: 900, height: 900 },
});

try {
  // The programs' folder name holds characters that addresses give a meaning.
  const programFolder = join(root, 'Programs #1 100%');
  cpSync(join(templateFolder, 'message_t.html'), join(programFolder, 'message_t.html'));
  cpSync(join(templateFolder, 'images'), join(programFolder, 'images'), { recursive: true });
  const pagePath = execFileSync(fixtureProgram, [programFolder], { env: environment }).toString().trim();
  const pageAddress = pathToFileURL(pagePath).href;

  const page = context.pages()[0] ?? await context.newPage();
  await context.route(/^https?:/, (route) => route.abort());  // no network
  const cdp = await context.newCDPSession(page);
  await cdp.send('Page.enable');
  let navigations = [];
  cdp.on('Page.frameRequestedNavigation', (event) => navigations.push(event.url));
  const dialogs = [];
  page.on('dialog', (dialog) => { dialogs.push(dialog.message()); dialog.dismiss(); });

  async function open() {
    await page.goto(pageAddress);
    navigations = [];
  }
  // Does something in the page and answers the address it navigates to;
  // when that is the page itself (with a query), waits until it has loaded.
  // The bound is generous: a loaded machine (a sanitizer suite beside it)
  // may take seconds to report a navigation.
  async function navigationOf(action) {
    navigations = [];
    await action();
    for (let waited = 0; navigations.length === 0 && waited < 30000; waited += 25) {
      await page.waitForTimeout(25);
    }
    const address = navigations[0] ?? '';
    if (address.startsWith('file:')) await page.waitForURL(address);
    return address;
  }
  const titles = async () =>
    page.$$eval('.message:not([hidden]) .message-title', (nodes) => nodes.map((n) => n.textContent));

  await open();
  await page.waitForTimeout(300);
  const shown = await titles();
  check(shown.length === 3, `three messages for this machine are shown (${shown.length})`);
  const hostile = shown.find((title) => title.includes('<script>'));
  check(hostile !== undefined && hostile.includes('<img src=x onerror='),
        'a title holding markup shows it as text');
  check(await page.evaluate(() => window.__pwned === undefined), 'the markup in a message ran nothing');
  check(navigations.length === 0 && dialogs.length === 0, 'loading the page navigates nowhere');
  const images = await page.$$eval('img', (nodes) => nodes.map((n) => n.complete && n.naturalWidth > 0));
  check(images.length > 0 && images.every(Boolean),
        `every image loads from a programs' folder named with "#" and "%" (${images})`);
  check(await page.title() === 'Message Center' &&
        await page.evaluate(() => document.documentElement.lang) === 'en',
        'the page declares the title and language of the interface texts');
  check(await page.$$eval('.message a[href^="javascript:"]', (links) => links.length) === 0,
        'an address that is not a web address is no link');
  mkdirSync(outputFolder, { recursive: true });
  const screenshot = join(outputFolder, 'viewer_page.png');
  await page.screenshot({ path: screenshot, fullPage: true });
  console.log(`screenshot: ${screenshot}`);

  const all = await page.evaluate(() => { showMachines('1234'); return null; });
  check(JSON.stringify(await titles()) === JSON.stringify(['BIOS update for machine type 1234']),
        'choosing machine type 1234 shows only its message');
  void all;

  const idOf = async (title) => page.$eval(
    `xpath=//h2[contains(., "${title}")]/ancestor::article//input[@type="checkbox"]`,
    (box) => box.name.slice(3));
  await open();
  const welcomeId = await idOf('Welcome');
  const diskId = await idOf('Low disk space');

  const addresses = {
    page: pageAddress,
    delete: await navigationOf(async () => {
      await page.check(`input[name="chk${welcomeId}"]`);
      await page.check(`input[name="chk${diskId}"]`);
      await page.click('button[name="delete"]');
    }),
    preferences: await navigationOf(() => page.click('button[name="pref"]')),
    ok: await navigationOf(() => page.click('button[name="ok"]')),
    help: await navigationOf(() => page.click('button[name="help"]')),
    selector: await navigationOf(() => page.selectOption('select[name="msel"]', '5678')),
    launch: await navigationOf(() => page.click('text=Start disk cleanup')),
    encodedLaunch: await navigationOf(() => page.click('text=Open the report')),
    web: await navigationOf(() => page.click('text=Read more on the web')),
  };
  console.log(addresses);

  const names = Object.keys(addresses);
  const output = execFileSync(navigationProgram, [pageAddress, ...Object.values(addresses)],
                              { env: environment }).toString();
  const plans = Object.fromEntries(output.split('---\n').slice(0, names.length)
    .map((plan, i) => [names[i], plan.trim().split('\n')]));
  console.log(plans);
  const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);

  check(same(plans.page, ['allow']), 'the page itself loads');
  check(same(plans.delete, ['machine-selection "this"', `delete ${welcomeId} ${diskId}`,
                            'refresh-viewer', 'refresh-browser', 'cancel']),
        'ticking two messages and pressing Delete deletes exactly those two');
  check(same(plans.preferences, ['machine-selection "this"', 'preferences', 'cancel']),
        'Preferences runs the preferences');
  check(same(plans.ok, ['machine-selection "this"', 'hide', 'cancel']), 'OK hides the window');
  check(plans.help.length === 3 && /^help ".*messg\.html"$/.test(plans.help[1]),
        'Help opens the help file');
  check(same(plans.selector, ['machine-selection "5678"', 'cancel']),
        'changing the selector keeps the machine selection');
  check(same(plans.launch, ['start "tool.exe" "-x"', 'cancel']),
        'a launch link starts its program with its parameter');
  check(same(plans.encodedLaunch, ['start "/opt/J\u00fcrgen tools/report" "--file \"Bericht 50%.txt\""', 'cancel']),
        'a launch link with blanks, quotes, "%" and non-ASCII text arrives exactly');
  check(same(plans.web, ['open "http://example.test/info"', 'cancel']),
        'a web link opens in the browser');
  check(dialogs.length === 0, 'no dialog appeared');
} catch (error) {
  failures.push(String(error?.stack ?? error));
  console.log(error);
} finally {
  await context.close();
  rmSync(root, { recursive: true, force: true });
}

if (failures.length) {
  console.log(`${failures.length} failed:\n  ${failures.join('\n  ')}`);
  process.exit(1);
}
console.log('all passed');
