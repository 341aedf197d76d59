// Figures of `zarno-onboard web`: from `web session` until the wizard is drawn in the browser
// (median of 9), and the memory (PSS) of one session and of each further one.
//   tests/web/run-browser-tests build/release/cli/zarno-onboard bench/web/web-figures.mjs
import { spawn, spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

const [zarnoOnboard, puppeteerFolder] = process.argv.slice(2);
const puppeteer = createRequire(path.join(puppeteerFolder, 'package.json'))('puppeteer-core');
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
async function waitUntil(test, what, limit = 30000) {
  const until = Date.now() + limit;
  for (;;) {
    const value = await test();
    if (value) return value;
    if (Date.now() > until) throw new Error(`timed out: ${what}`);
    await sleep(10);
  }
}
const port = await new Promise((resolve) => {
  const server = net.createServer().listen(0, '127.0.0.1', () => {
    const { port: free } = server.address();
    server.close(() => resolve(free));
  });
});
const top = fs.mkdtempSync(path.join(os.tmpdir(), 'zwebfig-'));
const runtime = path.join(top, 'run');
fs.mkdirSync(runtime, { mode: 0o700 });
const env = { ...process.env, XDG_RUNTIME_DIR: runtime, NO_PROXY: '127.0.0.1' };
const demo = spawn(zarnoOnboard, ['demo', '--web', '--dir', path.join(top, 'demo'), '--listen',
                                  `127.0.0.1:${port}`, '--max-sessions', '12'],
                   { env, stdio: ['ignore', 'pipe', 'inherit'] });
let out = '';
demo.stdout.on('data', (data) => { out += data; });
await waitUntil(() => /#\S+/.test(out), 'the demo');
const session = () => spawnSync(zarnoOnboard, ['web', 'session'], { env, encoding: 'utf8' }).stdout.trim();
const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'zwebfig-chromium-'));
const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
              '--disable-background-networking', '--disable-component-update', '--disable-sync',
              `--user-data-dir=${userDataDir}`];
if (process.getuid?.() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: true, args,
                                         defaultViewport: { width: 1024, height: 768 } });
// Drawn: the wizard's white page at the middle of the screen.
const drawn = (page) => page.evaluate(() => {
  const canvas = document.querySelector('#screen canvas');
  if (!canvas || canvas.width < 1024) return false;
  const [r, g, b] = canvas.getContext('2d').getImageData(512, 330, 1, 1).data;
  return r > 200 && g > 200 && b > 200;
});
const times = [];
const pages = [];
for (let i = 0; i < 9; ++i) {
  const page = await browser.newPage();
  const began = performance.now();
  const link = session();
  await page.goto(link);
  await waitUntil(() => drawn(page), 'the wizard drawn');
  times.push(performance.now() - began);
  pages.push(page);
}
times.sort((a, b) => a - b);
console.log(`web session until drawn, 9 sessions: median ${times[4].toFixed(0)} ms ` +
            `(from ${times[0].toFixed(0)} to ${times[8].toFixed(0)} ms)`);
for (const page of pages) await page.close();
// Memory: the Xvnc and the wizard of each session (websockify's share is the gateway's).
const pss = (pid) => {
  const text = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  return Number(text.match(/^Pss:\s+(\d+) kB/m)[1]);
};
const sessionPids = () => {
  const found = [];
  for (const pid of fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const program = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0];
      const environ = fs.readFileSync(`/proc/${pid}/environ`, 'utf8');
      if (/(Xvnc|ZARNOOnboaringTool)$/.test(program) &&
          (environ.includes(runtime) || fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes(runtime)))
        found.push(Number(pid));
    } catch { /* gone */ }
  }
  return found;
};
await sleep(3000);
// The demo ends with its last session: all but the newest end, then three more start.
const numbers = spawnSync(zarnoOnboard, ['web', 'sessions'], { env, encoding: 'utf8' })
  .stdout.split('\n').filter(Boolean).map((line) => line.split(/\s+/)[0]);
for (const number of numbers.slice(0, -1)) spawnSync(zarnoOnboard, ['web', 'end', number], { env });
const totals = [];
for (let count = 1; count <= 4; ++count) {
  if (count > 1) session();
  await sleep(2500);
  totals.push(sessionPids().reduce((sum, pid) => sum + pss(pid), 0));
}
console.log(`PSS of the sessions' Xvnc and wizard: ${totals.map((kb, i) =>
  `${i + 1}: ${(kb / 1024).toFixed(1)} MB`).join(', ')}; each further: ` +
  `${((totals[3] - totals[0]) / 3 / 1024).toFixed(1)} MB`);
await browser.close();
demo.kill('SIGTERM');
await new Promise((resolve) => demo.on('exit', resolve));
fs.rmSync(top, { recursive: true, force: true });
fs.rmSync(userDataDir, { recursive: true, force: true });
