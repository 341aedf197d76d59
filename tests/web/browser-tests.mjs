// The browser tests of `zarno-onboard web`: the demo's gateway on loopback, the system's
// chromium headless through puppeteer-core, every check against the real parts (the tenant rows
// in the SQLite file, the processes in /proc, the logs on disk).
//
//   node browser-tests.mjs ZARNO_ONBOARD PUPPETEER_FOLDER
import { spawn, spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

const [zarnoOnboard, puppeteerFolder] = process.argv.slice(2);
const require = createRequire(path.join(puppeteerFolder, 'package.json'));
const puppeteer = require('puppeteer-core');

const kStepLimit = 20000;
const kGraceSeconds = 2;
const results = [];
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function check(condition, what) {
  if (!condition) throw new Error(what);
}

async function waitUntil(test, what, limit = kStepLimit) {
  const until = Date.now() + limit;
  for (;;) {
    const value = await test();
    if (value) return value;
    if (Date.now() > until) throw new Error(`timed out: ${what}`);
    await sleep(50);
  }
}

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function chromium() {
  if (process.env.ZARNO_CHROMIUM) return process.env.ZARNO_CHROMIUM;
  for (const folder of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const file = path.join(folder, name);
      if (fs.existsSync(file)) return file;
    }
  }
  throw new Error('chromium not found on PATH (Debian: chromium; or set ZARNO_CHROMIUM)');
}

// A short folder (TMPDIR, else the system's): the sockets' paths must stay within 107 bytes.
const top = fs.mkdtempSync(path.join(os.tmpdir(), 'zweb-'));
const runtime = path.join(top, 'run');
fs.mkdirSync(runtime, { mode: 0o700 });
const demoFolder = path.join(top, 'demo');
const gatewayFolder = path.join(runtime, 'zarno-onboarding', 'web');
const environment = { ...process.env, XDG_RUNTIME_DIR: runtime, NO_PROXY: '127.0.0.1,localhost',
                      no_proxy: '127.0.0.1,localhost' };
delete environment.RUNTIME_DIRECTORY;

function zarno(...args) {
  const run = spawnSync(zarnoOnboard, args, { env: environment, encoding: 'utf8', timeout: 60000 });
  return { status: run.status, out: run.stdout || '', err: run.stderr || '' };
}
function newSession() {
  const { status, out, err } = zarno('web', 'session');
  check(status === 0, `web session failed: ${err}`);
  return out.trim();
}
function sessionNumbers() {
  const { out } = zarno('web', 'sessions');
  return out.split('\n').filter(Boolean).map((line) => Number(line.split(/\s+/)[0]));
}
function processes() {
  const found = [];
  for (const pid of fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const cmdline = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      found.push({ pid: Number(pid), cmdline });
    } catch { /* ended meanwhile */ }
  }
  return found;
}
function sessionProcesses(number) {
  const socket = path.join(gatewayFolder, `sess-${number}`);
  return processes().filter(({ cmdline }) => cmdline.includes(`${socket}\0`)).map(({ pid }) => pid);
}
// The wizards of this test's sessions (their XAUTHORITY lies in its folder), not another
// test's on the same machine.
function wizardPids() {
  return processes().filter(({ pid, cmdline }) => {
    if (!cmdline.split('\0')[0].endsWith('ZARNOOnboaringTool')) return false;
    try {
      return fs.readFileSync(`/proc/${pid}/environ`, 'utf8').includes(top);
    } catch {
      return false;
    }
  }).map(({ pid }) => pid);
}
function tokenOf(link) { return link.slice(link.indexOf('#') + 1); }
function tenantRows() {
  const script = 'import sqlite3,sys\n' +
    'c=sqlite3.connect(sys.argv[1])\n' +
    'for t in ("unternehmen","EMailUnternehmen","firmen","optionen"):\n' +
    '  for r in sorted(c.execute("select * from "+t).fetchall(), key=repr): print(t, r)\n';
  const run = spawnSync('python3', ['-c', script, path.join(demoFolder, 'demo.db')],
                        { encoding: 'utf8' });
  check(run.status === 0, `table dump failed: ${run.stderr}`);
  return run.stdout;
}

// The demo: its simulator and database, a gateway on loopback and one session.
const port = await freePort();
const demo = spawn(zarnoOnboard, ['demo', '--web', '--dir', demoFolder, '--listen',
                                  `127.0.0.1:${port}`, '--grace', String(kGraceSeconds),
                                  '--first-connection', '120'],
                   { env: environment, stdio: ['ignore', 'pipe', 'pipe'] });
let demoOut = '';
demo.stdout.on('data', (data) => { demoOut += data; });
demo.stderr.on('data', (data) => { demoOut += data; });
const demoEnded = new Promise((resolve) => demo.on('exit', (code) => resolve(code)));
// Whatever ends this script, the demo (and with it its gateway and sessions) ends too.
process.on('exit', () => { if (demo.exitCode === null) demo.kill('SIGTERM'); });
const started = Date.now();
const demoLink = await waitUntil(() => (demoOut.match(/^\s+(http:\/\/\S+#\S+)$/m) || [])[1],
                                 'the demo prints its link', 60000).catch((error) => {
  throw new Error(`${error.message}\n${demoOut}`);
});
const password = demoOut.match(/demo user's password: (\S+)/)[1];
const origin = `http://127.0.0.1:${port}`;

const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'zweb-chromium-'));
const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
              '--disable-background-networking', '--disable-component-update', '--disable-sync',
              `--user-data-dir=${userDataDir}`, '--window-size=1024,768'];
if (process.getuid?.() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: chromium(), headless: true, args,
                                         defaultViewport: { width: 1024, height: 768 },
                                         protocolTimeout: 60000 });

async function openPage(link, context = browser.defaultBrowserContext()) {
  const page = await context.newPage();
  await page.goto(link, { waitUntil: 'load', timeout: kStepLimit });
  return page;
}
async function stateOf(page) { return page.evaluate(() => window.zarnoSession?.state); }
async function waitForState(page, state) {
  await waitUntil(async () => (await stateOf(page)) === state, `page state ${state}`);
}
// A key as a German keyboard sends it, through the browser's input pipeline.
async function germanKey(page, key, code, keyCode, modifiers = 0) {
  const client = await page.target().createCDPSession();
  const event = { key, code, text: key, unmodifiedText: key, windowsVirtualKeyCode: keyCode,
                  nativeVirtualKeyCode: keyCode, modifiers };
  await client.send('Input.dispatchKeyEvent', { type: 'keyDown', ...event });
  await client.send('Input.dispatchKeyEvent', { type: 'keyUp', ...event });
  await client.detach();
}
async function copiedText(page) {
  await page.evaluate(() => { window.zarnoSession.clipboard = ''; });
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyA');
  await page.keyboard.press('KeyC');
  await page.keyboard.up('Control');
  return waitUntil(() => page.evaluate(() => window.zarnoSession.clipboard), 'the copied text');
}
async function altKey(page, letter) {
  await page.keyboard.down('Alt');
  await page.keyboard.press(`Key${letter}`);
  await page.keyboard.up('Alt');
}

async function test(name, body) {
  const began = Date.now();
  try {
    await body();
    results.push({ name, ok: true });
    console.log(`[ PASS ] ${name} (${Date.now() - began} ms)`);
  } catch (error) {
    results.push({ name, ok: false });
    console.log(`[ FAIL ] ${name}: ${error.stack || error}`);
  }
}

await test('a made-up token is refused', async () => {
  const page = await openPage(`${origin}/#${'A'.repeat(32)}`);
  await waitForState(page, 'ended');
  check((await page.title()) === 'ZARNO Onboarding', 'the page title');
  await page.close();
});

let second = '';
await test('a second browser on the same link is refused while the first is connected',
  async () => {
    second = newSession();
    const first = await openPage(second);
    await waitForState(first, 'connected');
    const other = await browser.createBrowserContext();
    const page = await openPage(second, other);
    await waitForState(page, 'inUse');
    check((await page.$eval('#message', (m) => m.textContent)).includes('anderen Browser'),
          'the page says the link is in use');
    check((await stateOf(first)) === 'connected', 'the first browser stays connected');
    await other.close();
    await first.close();
  });

await test('a page from another origin cannot connect', async () => {
  const link = newSession();
  const foreign = http.createServer((request, response) => {
    response.setHeader('Content-Type', 'text/html');
    response.end('<!DOCTYPE html><script>' +
      `const s = new WebSocket('ws://127.0.0.1:${port}/websockify?token=${tokenOf(link)}', ` +
      "['binary']); s.onopen = () => { document.title = 'open'; }; " +
      "s.onclose = () => { if (document.title !== 'open') document.title = 'refused'; };" +
      '</script>');
  });
  await new Promise((resolve) => foreign.listen(0, '127.0.0.1', resolve));
  const page = await openPage(`http://127.0.0.1:${foreign.address().port}/`);
  await waitUntil(async () => (await page.title()) !== '', 'the foreign page\'s socket');
  check((await page.title()) === 'refused', 'a foreign page opened the socket');
  await page.close();
  foreign.close();
  // The session itself still takes its own page.
  const own = await openPage(link);
  await waitForState(own, 'connected');
  await own.close();
});

await test('a local X client without the session\'s cookie is refused', async () => {
  const number = sessionNumbers().at(-1);
  const sessionFolder = path.join(gatewayFolder, `sess-${number}.d`);
  const display = `:${fs.readFileSync(path.join(sessionFolder, 'display'), 'utf8').trim()}`;
  const without = spawnSync('xdpyinfo', ['-display', display],
                            { env: { ...environment, XAUTHORITY: '/dev/null' }, encoding: 'utf8' });
  check(without.status !== 0, 'xdpyinfo without the cookie opened the display');
  const withCookie = spawnSync('xdpyinfo', ['-display', display], {
    env: { ...environment, XAUTHORITY: path.join(sessionFolder, 'Xauthority') }, encoding: 'utf8' });
  check(withCookie.status === 0, `xdpyinfo with the cookie failed: ${withCookie.stderr}`);
  check(withCookie.stdout.includes('1024x768'), 'the screen is 1024x768');
});

await test('the tab closed: the session and its processes end after the grace time', async () => {
  const number = sessionNumbers().at(-1);
  const pids = sessionProcesses(number);
  check(pids.length === 1, `one Xvnc for session ${number}, found ${pids.length}`);
  const link = fs.readlinkSync(path.join(gatewayFolder, 'tokens', fs.readdirSync(
    path.join(gatewayFolder, 'tokens')).find((token) => fs.readlinkSync(
    path.join(gatewayFolder, 'tokens', token)).endsWith(`sess-${number}`))));
  check(link.endsWith(`sess-${number}`), 'the token links to the session\'s socket');
  const page = await openPage(`${origin}/#${fs.readdirSync(path.join(gatewayFolder, 'tokens'))
    .find((token) => fs.readlinkSync(path.join(gatewayFolder, 'tokens', token))
      .endsWith(`sess-${number}`))}`);
  await waitForState(page, 'connected');
  const closedAt = Date.now();
  await page.close();
  await waitUntil(() => !sessionNumbers().includes(number), 'the session ends',
                  (kGraceSeconds + 10) * 1000);
  const took = Date.now() - closedAt;
  check(took >= kGraceSeconds * 1000 - 300, `the session ended before the grace time (${took} ms)`);
  await waitUntil(() => pids.every((pid) => !fs.existsSync(`/proc/${pid}`)), 'Xvnc ends');
  check(!fs.existsSync(path.join(gatewayFolder, `sess-${number}`)), 'the socket is gone');
});

await test('a reload within the grace time rejoins; the picture scales to a smaller window',
  async () => {
    const link = newSession();
    const number = sessionNumbers().at(-1);
    const listed = zarno('web', 'sessions').out;
    check(new RegExp(`^${number}  \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  waiting$`, 'm')
      .test(listed), `web sessions: ${listed}`);
    check(!listed.includes(tokenOf(link)), 'web sessions shows a token');
    const page = await openPage(link);
    await waitForState(page, 'connected');
    check(/ connected$/m.test(zarno('web', 'sessions').out), 'the session is not connected');
    await page.setViewport({ width: 640, height: 480 });
    await waitUntil(() => page.evaluate(() => {
      const canvas = document.querySelector('#screen canvas');
      return canvas && canvas.width === 1024 && canvas.clientWidth <= 640;
    }), 'the 1024x768 screen shown within 640x480');
    await page.reload({ waitUntil: 'load' });
    await waitForState(page, 'connected');
    check(sessionNumbers().includes(number), 'the session ended on the reload');
    await page.close();
    zarno('web', 'end', String(number));
  });

await test('web end ends a session with its wizard', async () => {
  const before = new Set(wizardPids());
  newSession();
  const number = sessionNumbers().at(-1);
  const wizard = await waitUntil(() => wizardPids().find((pid) => !before.has(pid)),
                                 'the session\'s wizard');
  const xvnc = sessionProcesses(number);
  check(zarno('web', 'end', String(number)).status === 0, 'web end failed');
  check(!sessionNumbers().includes(number), 'the session is still listed');
  await waitUntil(() => ![wizard, ...xvnc].some((pid) => fs.existsSync(`/proc/${pid}`)),
                  'its processes end');
  check(zarno('web', 'end', String(number)).status !== 0, 'a second end of it succeeded');
});

await test('MaxSessions: one session more is refused, saying so', async () => {
  const made = [];
  while (sessionNumbers().length < 4) made.push(newSession());
  const refused = zarno('web', 'session');
  check(refused.status !== 0 && refused.err.includes('MaxSessions'), `refused: ${refused.err}`);
  for (const number of sessionNumbers().filter((n) => n !== 1 && n !== 2)) {
    zarno('web', 'end', String(number));
  }
});

await test('the second-browser test\'s session ends once both its pages are gone', async () => {
  // The session of the second-browser test: its page is gone, so it ends after the grace time.
  await waitUntil(() => !sessionNumbers().includes(2), 'session 2 ends', 15000);
});

let bytes = 0;
let drawnAfter = 0;
await test('the four pages to "Onboarding abgeschlossen.", the password empty, a German ' +
           'keyboard\'s "ä" and AltGr+Q "@"', async () => {
  const before = tenantRows();
  const page = await openPage(demoLink);
  const client = await page.target().createCDPSession();
  await client.send('Network.enable');
  client.on('Network.webSocketFrameReceived', ({ response }) => {
    bytes += response.opcode === 2 ? Buffer.from(response.payloadData, 'base64').length
                                   : response.payloadData.length;
  });
  client.on('Network.webSocketFrameSent', ({ response }) => {
    bytes += response.opcode === 2 ? Buffer.from(response.payloadData, 'base64').length
                                   : response.payloadData.length;
  });
  await waitForState(page, 'connected');
  drawnAfter = Date.now() - started;
  await sleep(500);
  await page.screenshot({ path: path.join(top, 'page-0.png') });
  await altKey(page, 'W');  // Weiter: the database page, the user ID field focused
  await sleep(700);
  check((await copiedText(page)) === 'sysdba', 'the user ID field holds sysdba');
  await page.keyboard.press('End');
  await germanKey(page, 'ä', 'Quote', 222);
  await page.keyboard.down('AltRight');  // AltGr
  await germanKey(page, '@', 'KeyQ', 81, 0);
  await page.keyboard.up('AltRight');
  const typed = await copiedText(page);
  check(typed === 'sysdbaä@', `the field holds ${JSON.stringify(typed)}`);
  await page.keyboard.type('sysdba');  // replaces the selected text
  // The password field as it starts: the login with it fails (the settings hold
  // DefaultLogonPassword, which the desktop wizard would have filled in), the message is
  // answered and the database page is back.
  await page.keyboard.press('Tab');
  await altKey(page, 'W');
  await sleep(1500);
  await page.screenshot({ path: path.join(top, 'login-refused.png') });
  await page.keyboard.press('Enter');
  await sleep(700);
  await page.mouse.click(268, 397);  // the user ID field, on the database page again
  check((await copiedText(page)) === 'sysdba', 'the login with the password as it starts passed');
  check(tenantRows() === before, 'a failed login changed tenant rows');
  await page.mouse.click(567, 397);  // the password field
  await page.keyboard.type(password);
  await page.screenshot({ path: path.join(top, 'page-1.png') });
  await altKey(page, 'W');  // the key page after the login
  await sleep(1500);
  check(tenantRows() === before, 'the login changed tenant rows');
  await page.keyboard.type('DEMO-ONBOARD-0001');
  await page.keyboard.press('Tab');
  await page.keyboard.type('123456');
  await altKey(page, 'W');  // the log page: the run
  await waitUntil(() => tenantRows() !== before, 'the run writes the tenant rows');
  await sleep(1000);
  await page.mouse.click(512, 420);
  const log = await waitUntil(async () => {
    const text = await copiedText(page).catch(() => '');
    return text.includes('Onboarding abgeschlossen.') && text;
  }, 'the run log says "Onboarding abgeschlossen."');
  check(!log.includes('** '), `the run log has error lines:\n${log}`);
  await page.screenshot({ path: path.join(top, 'page-3.png') });
  const rows = tenantRows();
  for (const table of ['unternehmen', 'EMailUnternehmen', 'firmen', 'optionen'])
    check(rows.split('\n').some((line) => line.startsWith(`${table} `)), `no rows in ${table}`);
  await altKey(page, 'E');  // Ende: the wizard ends, and the session with it
  await waitForState(page, 'ended');
  await page.close();
});

await test('the demo ends with its session, and nothing is left running', async () => {
  const code = await Promise.race([demoEnded, sleep(15000).then(() => 'running')]);
  check(code === 0, `the demo ended with ${code}:\n${demoOut}`);
  const left = processes().filter(({ cmdline }) => cmdline.includes(top));
  check(left.length === 0, `left running: ${left.map((p) => p.cmdline).join(' | ')}`);
});

// A gateway of its own over the demo's database and a simulator of its own answering `fixture`;
// `body` gets the session's page (connected) and the environment that reaches the gateway.
async function withOwnGateway(name, fixture, body, serveOptions = []) {
  const folder = path.join(top, name);
  fs.mkdirSync(folder, { mode: 0o700 });
  fs.writeFileSync(path.join(folder, 'fixture.json'), JSON.stringify(fixture), { mode: 0o600 });
  const simulator = spawn(path.join(path.dirname(zarnoOnboard), '../tools/datahub-sim/datahub-sim'),
    ['--fixture', path.join(folder, 'fixture.json'), '--port', '0',
     '--cert', path.join(demoFolder, 'server.pem'), '--key', path.join(demoFolder, 'server.key'),
     '--port-file', path.join(folder, 'port'), '--quiet'], { stdio: 'ignore' });
  let gateway;
  let gatewayOut = '';
  try {
    const simPort = await waitUntil(() => fs.existsSync(path.join(folder, 'port')) &&
      fs.readFileSync(path.join(folder, 'port'), 'utf8').trim(), 'the simulator\'s port');
    const settings = fs.readFileSync(path.join(demoFolder, 'ZARNOOnboaringTool.ini'), 'utf8')
      .replace(/^OnboardingServiceURL=.*$/m,
               `OnboardingServiceURL=https://127.0.0.1:${simPort}/onboarding`);
    fs.writeFileSync(path.join(folder, 'ZARNOOnboaringTool.ini'), settings, { mode: 0o600 });
    const runtimeFolder = path.join(folder, 'run');
    fs.mkdirSync(runtimeFolder, { mode: 0o700 });
    const env = { ...environment, XDG_RUNTIME_DIR: runtimeFolder,
                  ZARNO_ONBOARDING_SETTINGS: path.join(folder, 'ZARNOOnboaringTool.ini') };
    const gatewayPort = await freePort();
    gateway = spawn(zarnoOnboard, ['web', 'serve', '--listen', `127.0.0.1:${gatewayPort}`,
                                   ...serveOptions],
                    { env, stdio: ['ignore', 'pipe', 'pipe'] });
    gateway.stdout.on('data', (data) => { gatewayOut += data; });
    gateway.stderr.on('data', (data) => { gatewayOut += data; });
    await waitUntil(() => gatewayOut.includes('Gateway on'), 'the gateway starts');
    const asked = spawnSync(zarnoOnboard, ['web', 'session'], { env, encoding: 'utf8' });
    check(asked.status === 0, `web session: ${asked.stderr}`);
    const page = await openPage(asked.stdout.trim());
    await waitForState(page, 'connected');
    await body(page, env);
    await page.close();
  } catch (error) {
    throw new Error(`${error.message}; the gateway said:\n${gatewayOut}`);
  } finally {
    gateway?.kill('SIGTERM');
    simulator.kill('SIGTERM');
    if (gateway && gateway.exitCode === null) await new Promise((resolve) => gateway.on('exit', resolve));
  }
}

// Through the pages to the run, with the demo's key and PIN.
async function startTheRun(page) {
  await altKey(page, 'W');
  await sleep(700);
  await page.mouse.click(567, 397);  // the password field
  await page.keyboard.type(password);
  await altKey(page, 'W');
  await sleep(1500);
  await page.keyboard.type('DEMO-ONBOARD-0001');
  await page.keyboard.press('Tab');
  await page.keyboard.type('123456');
  await altKey(page, 'W');
}

function sqlite(script, ...args) {
  const run = spawnSync('python3', ['-c', 'import sqlite3,sys\n' + script,
                                    path.join(demoFolder, 'demo.db'), ...args], { encoding: 'utf8' });
  check(run.status === 0, `sqlite: ${run.stderr}`);
  return run.stdout;
}
const kClearTables = 'c=sqlite3.connect(sys.argv[1])\n' +
  'for t in ("unternehmen","EMailUnternehmen","firmen","optionen"): c.execute("delete from "+t)\n' +
  'c.commit()\n';

await test('a session ended during the service call leaves the tenant tables as they were',
  async () => {
    const fixture = JSON.parse(fs.readFileSync(path.join(demoFolder, 'datahub-sim.json'), 'utf8'));
    fixture.onboardings[0].behaviour = { delayMs: 30000 };
    // The rows of the earlier run go, so that a run that got through would show.
    sqlite(kClearTables);
    const before = tenantRows();
    check(before === '', 'the tables are empty');
    await withOwnGateway('slow', fixture, async (page, env) => {
      await startTheRun(page);  // it now waits for the service
      await sleep(2000);
      const wizard = wizardPids();
      check(wizard.length === 1, `one wizard runs, found ${wizard.length}`);
      const ended = spawnSync(zarnoOnboard, ['web', 'end', '1'], { env, encoding: 'utf8' });
      check(ended.status === 0, `web end: ${ended.stderr}`);
      await waitForState(page, 'ended');
      await waitUntil(() => !fs.existsSync(`/proc/${wizard[0]}`), 'the wizard ends');
      check(tenantRows() === before, 'the tenant tables changed');
    });
  });

await test('a session ended after a Post keeps exactly the rows committed by then', async () => {
  // Many vendors, each with another e-mail address of the company: every entry's edit of the
  // e-mail company is a Post, which commits what the run has written so far.
  const fixture = JSON.parse(fs.readFileSync(path.join(demoFolder, 'datahub-sim.json'), 'utf8'));
  const model = fixture.onboardings[0].entries[0];
  const kEntries = 1500;
  fixture.onboardings[0].entries = Array.from({ length: kEntries }, (_, i) => ({
    ...model, VendorID: `V${1000 + i}`, VendorName: `Lieferant ${i}`,
    CompanyEMailAddress: `onboarding${i}@muster-handel.example` }));
  sqlite(kClearTables);
  await withOwnGateway('posts', fixture, async (page, env) => {
    // Once a Post has committed, this process takes the write lock: the run cannot commit
    // more, and what stands in the file then is all the run has committed.
    const holder = spawn('python3', ['-u', '-c', 'import sqlite3,sys,time\n' +
      'c=sqlite3.connect(sys.argv[1], timeout=20, isolation_level=None)\n' +
      'end=time.time()+60\n' +
      'while c.execute("select count(*) from firmen").fetchone()[0]==0 and time.time()<end:\n' +
      '  time.sleep(0.002)\n' +
      'c.execute("begin immediate")\n' +
      'print(c.execute("select count(*) from firmen").fetchone()[0], flush=True)\n' +
      'sys.stdin.readline()\n' +
      'c.execute("rollback")\n', path.join(demoFolder, 'demo.db')],
      { stdio: ['pipe', 'pipe', 'inherit'] });
    let held = '';
    holder.stdout.on('data', (data) => { held += data; });
    const holderEnded = new Promise((resolve) => holder.on('exit', resolve));
    try {
      await startTheRun(page);
      await waitUntil(() => held.includes('\n'), 'a Post commits', 40000);
      const committed = Number(held.trim());
      const snapshot = tenantRows();
      const wizard = wizardPids();
      const ended = spawnSync(zarnoOnboard, ['web', 'end', '1'], { env, encoding: 'utf8' });
      check(ended.status === 0, `web end: ${ended.stderr}`);
      await waitUntil(() => wizard.every((pid) => !fs.existsSync(`/proc/${pid}`)), 'the wizard ends');
      holder.stdin.write('\n');
      await holderEnded;
      check(committed > 0 && committed < kEntries,
            `the run was ended in its middle (${committed} of ${kEntries} vendors committed)`);
      check(tenantRows() === snapshot, 'the tables differ from what was committed at the end');
    } finally {
      holder.kill('SIGTERM');
    }
  });
});

await test('a session no browser comes to ends after the first connection time', async () => {
  const fixture = JSON.parse(fs.readFileSync(path.join(demoFolder, 'datahub-sim.json'), 'utf8'));
  await withOwnGateway('unused', fixture, async (page, env) => {
    const asked = spawnSync(zarnoOnboard, ['web', 'session'], { env, encoding: 'utf8' });
    check(asked.status === 0, `web session: ${asked.stderr}`);
    const listed = () => spawnSync(zarnoOnboard, ['web', 'sessions'], { env, encoding: 'utf8' })
      .stdout;
    check(/^2 .* waiting$/m.test(listed()), `session 2 waits: ${listed()}`);
    const began = Date.now();
    await waitUntil(() => !/^2 /m.test(listed()), 'session 2 ends', 15000);
    check(Date.now() - began >= 1000, 'session 2 ended before its first connection time');
    check(/^1 .* connected$/m.test(listed()), 'the connected session 1 ended with it');
  }, ['--first-connection', '3']);
});

await test('no token in a log file nor in a process\'s command line', async () => {
  const tokens = [tokenOf(demoLink), tokenOf(second)];
  const files = [];
  const walk = (folder) => {
    if (!fs.existsSync(folder)) return;
    for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
      const full = path.join(folder, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (entry.isFile()) files.push(full);
    }
  };
  walk(top);
  for (const file of files) {
    if (file.includes('zweb-chromium-')) continue;
    const text = fs.readFileSync(file, 'latin1');
    for (const token of tokens) check(!text.includes(token), `token in ${file}`);
  }
  for (const { cmdline } of processes())
    for (const token of tokens) check(!cmdline.includes(token), 'token in a command line');
  check(!demoOut.includes(tokens[1]), 'a second session\'s token in the demo\'s output');
});

await browser.close();
fs.rmSync(userDataDir, { recursive: true, force: true });
if (demo.exitCode === null) demo.kill('SIGTERM');
await demoEnded;
if (process.env.ZARNO_WEB_TEST_SCREENSHOTS) {
  for (const name of ['page-0.png', 'page-1.png', 'page-3.png'])
    if (fs.existsSync(path.join(top, name)))
      fs.copyFileSync(path.join(top, name), path.join(process.env.ZARNO_WEB_TEST_SCREENSHOTS, name));
}
const failed = results.filter((r) => !r.ok).length;
console.log(`figures: first picture ${drawnAfter} ms after the demo's start; ` +
            `${bytes} bytes over the WebSocket for the whole onboarding`);
if (!failed) fs.rmSync(top, { recursive: true, force: true });
else console.log(`kept for a look: ${top}`);
console.log(`${results.length - failed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
