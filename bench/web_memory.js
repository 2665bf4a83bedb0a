// The browser bench's memory (bench/web.js runs it): in each browser of the
// web tests, launched as tests/web/browser.js launches it (firefox allowed
// to open its own about:memory, to be told to collect), a round of 16
// recordings of 6 s and 30 screenshots, then Remove all and the same round
// again. The page's processes are read from /proc before and after each
// part: Chromium's renderers and GPU process, Firefox's tab content
// processes and its parent, by their command lines under the browser's
// process (all renderers and all tab processes: the others, a spare one and
// about:blank, stay as they are). Proportional set sizes (PSS,
// /proc/PID/smaps_rollup), so that memory two of them share is counted once,
// of anonymous and shared memory only: a process's share of the pages it
// maps from files, the browser's own code above all, changes whenever
// another process of the browser starts or ends, and the page holds none.
'use strict';

const fs = require('node:fs');

const { BROWSERS, ctrlF12, launch, newPage, started, waitInPage } = require('../tests/web/browser');
const { CAPTURE_NAME } = require('../tests/web/picture');
const { waitFor } = require('../tests/web/wait');

const QUICK = process.argv.includes('--quick');
// --NAME=VALUE on the command line, or null.
const option = (name) => (process.argv.find((a) => a.startsWith(`--${name}=`)) || '').slice(name.length + 3) || null;
// On its own, the round can be of other counts (--recordings=N,
// --screenshots=N), to see how the growth goes with them.
const RECORDINGS = Number(option('recordings') ?? (QUICK ? 2 : 16));
const RECORD_MS = 6000;
const SCREENSHOTS = Number(option('screenshots') ?? (QUICK ? 3 : 30));
const VIEWPORT = { width: 1366, height: 657, deviceScaleFactor: 1 };
const MB = 1024 * 1024;

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Each browser's processes that hold the page, by their command line.
const PAGE_PROCESSES = {
  chromium: [['renderer', (cmd) => cmd.includes('--type=renderer')], ['GPU process', (cmd) => cmd.includes('--type=gpu-process')]],
  firefox: [['tab content', (cmd) => cmd.includes('-contentproc') && cmd.includes('-isForBrowser')],
    ['parent', (cmd, pid, root) => pid === root]],
};

function processTree(rootPid) {
  const procs = [];
  const parents = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      parents.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // gone while read
    }
  }
  for (const pid of parents.keys()) {
    let p = pid;
    while (p > 1 && p !== rootPid) p = parents.get(p) || 0;
    if (p !== rootPid) continue;
    try {
      procs.push({ pid, cmd: fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').replace(/\0/g, ' ') });
    } catch {
      // gone while read
    }
  }
  return procs;
}

function pss(pid) {
  let rollup;
  try {
    rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  } catch {
    return 0;  // gone
  }
  const kB = (field) => {
    const m = new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(rollup);
    if (!m) throw new Error(`this kernel's /proc/PID/smaps_rollup has no ${field}`);
    return Number(m[1]);
  };
  return (kB('Pss_Anon') + kB('Pss_Shmem')) * 1024;
}

function readMemory(kind, rootPid) {
  const byKind = {};
  for (const [name, match] of PAGE_PROCESSES[kind]) {
    byKind[name] = processTree(rootPid).filter((p) => match(p.cmd, p.pid, rootPid))
      .reduce((sum, p) => sum + pss(p.pid), 0);
  }
  return byKind;
}
const total = (r) => Object.values(r).reduce((a, b) => a + b, 0);

// Each browser is told to collect the page's garbage (the goal is what the
// page gives back, not when the collector gets to it): chromium the page's
// and its workers' over DevTools, firefox every process's through the
// "Minimize memory usage" of its about:memory page, open in a tab of its own
// from before the first reading. Both free what was held on threads of their
// own, later. So each is read every 2 s, and told again each time, until it
// has not fallen by 1 MB for 10 s, for at most SETTLE_MS; the least reading
// is kept.
const SETTLE_MS = 40000;
async function collect(page, memoryPage) {
  if (memoryPage) {
    await memoryPage.evaluate(() => [...document.querySelectorAll('button')]
      .find((b) => b.textContent === 'Minimize memory usage').click());
    return;
  }
  const sessions = [await page.createCDPSession(), ...page.workers().map((w) => w.client)];
  for (const s of sessions) await s.send('HeapProfiler.collectGarbage').catch(() => {});
}

// Firefox's about:memory, its button in place. Its navigation never reports
// its load over BiDi, so the button is waited for instead.
async function openMemoryPage(browser) {
  const page = await browser.newPage();
  page.goto('about:memory').catch(() => {});
  // Asked from here: puppeteer's waits in the page do not run in a page of the browser's own.
  const hasButton = () => page.evaluate(() => [...document.querySelectorAll('button')]
    .some((b) => b.textContent === 'Minimize memory usage')).catch(() => false);
  await waitFor(hasButton, { timeout: 30000, what: 'about:memory never showed its buttons' });
  return page;
}

// The page's processes' PSS by kind, in bytes, once settled.
async function memory(kind, rootPid, page, memoryPage) {
  await pause(3000);
  const end = Date.now() + SETTLE_MS;
  let least = readMemory(kind, rootPid), still = 0;
  while (Date.now() < end && still < 5) {
    await collect(page, memoryPage);
    await pause(2000);
    const r = readMemory(kind, rootPid);
    still = total(r) < total(least) - MB ? 0 : still + 1;
    if (total(r) < total(least)) least = r;
  }
  return least;
}

// In the page, before its scripts: the bytes of each capture file the tray
// keeps (it makes a File of each, under the capture's name).
function countCaptureBytes(pattern) {
  const NativeFile = window.File;
  window.captureBytes = 0;
  window.File = class extends NativeFile {
    constructor(parts, name, options) {
      super(parts, name, options);
      if (new RegExp(pattern).test(name)) window.captureBytes += this.size;
    }
  };
}

const trayCount = (page) => page.evaluate(() => document.querySelectorAll('#captures li').length);

async function untilTray(page, n, what) {
  await waitInPage(page, (k) => document.querySelectorAll('#captures li').length >= k, n, 60000, what);
}

// One round: the recordings, then the screenshots, each waited for in the tray.
async function round(page) {
  for (let i = 0; i < RECORDINGS; i++) {
    const n = await trayCount(page);
    await ctrlF12(page);
    await pause(RECORD_MS);
    await ctrlF12(page);
    await untilTray(page, n + 1, `recording ${i + 1} never reached the tray`);
  }
  for (let i = 0; i < SCREENSHOTS; i++) {
    const n = await trayCount(page);
    await page.keyboard.press('F12');
    await untilTray(page, n + 1, `screenshot ${i + 1} never reached the tray`);
  }
}

// One browser's figures: memory by kind before, after round one, after
// Remove all and after round two (null where the page has no Remove all),
// and the bytes of round one's files.
async function measure(kind, url) {
  const env = await launch(kind, { systemAccess: true });
  try {
    const memoryPage = kind.name === 'firefox' ? await openMemoryPage(env.browser) : null;
    const page = await newPage({ browser: env }, VIEWPORT);
    await page.bringToFront();
    page.on('dialog', (d) => d.accept());  // Remove all asks while something is untaken
    await page.evaluateOnNewDocument(`(${countCaptureBytes})(${JSON.stringify(CAPTURE_NAME.source)})`);
    await page.goto(url);
    await started(page);
    const root = env.browser.process().pid;
    const out = { before: await memory(kind.name, root, page, memoryPage) };
    await round(page);
    out.files = await page.evaluate(() => window.captureBytes);
    out.first = await memory(kind.name, root, page, memoryPage);
    if (!(await page.$('#remove-all'))) return out;
    // Clicked from a timer: the page's confirm() would hold an evaluate up.
    await page.evaluate(() => setTimeout(() => document.getElementById('remove-all').click()));
    await waitInPage(page, () => document.querySelectorAll('#captures li').length === 0, null, 20000,
      'Remove all left captures in the tray');
    out.removed = await memory(kind.name, root, page, memoryPage);
    await round(page);
    out.second = await memory(kind.name, root, page, memoryPage);
    return out;
  } finally {
    await env.close();
  }
}

async function memoryRounds(url, only = null) {
  const out = {};
  for (const kind of BROWSERS) if (!only || kind.name === only) out[kind.name] = await measure(kind, url);
  return out;
}

// The section's rows: per browser and kind of process, and the goals.
function memoryRows(figures) {
  const mb = (b) => (b / MB).toFixed(1);
  const sum = (r) => Object.values(r).reduce((a, b) => a + b, 0);
  const rows = [
    `| PSS of the page's processes, anonymous and shared (MB) | before | after ${RECORDINGS} recordings of ${RECORD_MS / 1000} s ` +
      `and ${SCREENSHOTS} screenshots | after Remove all | after the same again |`,
    '|---|---|---|---|---|',
  ];
  const goals = [];
  for (const [browser, f] of Object.entries(figures)) {
    for (const part of Object.keys(f.before)) {
      rows.push(`| ${browser}: ${part} | ${mb(f.before[part])} | ${mb(f.first[part])} | ` +
        `${f.removed ? mb(f.removed[part]) : '-'} | ${f.second ? mb(f.second[part]) : '-'} |`);
    }
    rows.push(`| ${browser}: all of them | ${mb(sum(f.before))} | ${mb(sum(f.first))} | ` +
      `${f.removed ? mb(sum(f.removed)) : '-'} | ${f.second ? mb(sum(f.second)) : '-'} |`);
    const grew = sum(f.first) - sum(f.before);
    const allowed = RECORDINGS * 3 * MB + f.files;
    goals.push(`| ${browser}: round one's growth, at most 3 MB a recording plus the files (${mb(f.files)} MB) | ` +
      `${mb(grew)} MB | at most ${mb(allowed)} MB: ${grew <= allowed ? 'met' : `missed by ${mb(grew - allowed)} MB`} |`);
    if (f.second) {
      const again = sum(f.second) - sum(f.first);
      goals.push(`| ${browser}: round two's growth after Remove all, from the end of round one | ${mb(again)} MB | ` +
        `at most 10 MB: ${again <= 10 * MB ? 'met' : `missed by ${mb(again - 10 * MB)} MB`} |`);
    } else {
      goals.push(`| ${browser}: round two after Remove all | not measured: the page has no Remove all | - |`);
    }
  }
  return [...rows, '', '| memory goal | measured | goal |', '|---|---|---|', ...goals];
}

// On its own: `node bench/web_memory.js [--quick] [--browser=chromium|firefox]
// [--recordings=N] [--screenshots=N]`
// serves build/web's zip as the brotli host does and prints the rows.
async function main() {
  const path = require('node:path');
  const { pageFiles, listen } = require('../scripts/serve-web');
  const only = option('browser');
  const dir = process.env.VOSSAMIR_WEB_DIR || path.join(__dirname, '..', 'build', 'web');
  const server = await listen(pageFiles(path.join(dir, 'vossamir-web.zip')), 0);
  try {
    const figures = await memoryRounds(`http://127.0.0.1:${server.address().port}/`, only);
    console.log(memoryRows(figures).join('\n'));
  } finally {
    server.closeAllConnections();
    server.close();
  }
}

if (require.main === module) {
  main().catch((e) => {
    console.error(e);
    process.exit(1);
  });
}

module.exports = { memoryRounds, memoryRows };
