// `make bench-web`: the browser build in Debian's headless chromium, beside a
// floor page (bench/web-floor.html: a clear and 17 quads on every animation
// frame) in the same browser run, both served by scripts/serve-web's code.
// CPU time per second nobody playing and with a click every 0.7 s, load to
// first frame and the main thread's script time by then; the picture on
// screen (web_visible.js) on the loopback and on a throttled link, plain,
// gzip and brotli, with the bytes and the longest main-thread task; the
// loop's own turns per second (plain and while recording), click to the next
// drawn frame, the sizes of what a host serves. The section is printed and
// written into bench/RESULTS.md in place of the last browser run.
'use strict';

const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const puppeteer = require('puppeteer-core');
const { PNG } = require('pngjs');

const { COLORS } = require('../tests/web/picture');
const { ctrlF12 } = require('../tests/web/browser');
const { hookPresents } = require('../tests/web/present_hook');
const { ENCODINGS } = require('../cmake/WebCompress.js');
const { pageFiles, listen } = require('../scripts/serve-web');
const { memoryRounds, memoryRows } = require('./web_memory');
const { THROTTLED, tracedLoad } = require('./web_visible');

const WEB_DIR = process.env.VOSSAMIR_WEB_DIR || path.join(__dirname, '..', 'build', 'web');
const CHROMIUM = process.env.VOSSAMIR_CHROMIUM || '/usr/bin/chromium';
const RESULTS = path.join(__dirname, 'RESULTS.md');
// --quick: every figure once, for a look that the bench runs (its figures
// are not written into RESULTS.md).
const QUICK = process.argv.includes('--quick');
const SECONDS = QUICK ? 2 : 10;
const CLICK_EVERY_MS = 700;
const CLICKS = QUICK ? 3 : 20;
const LOADS = QUICK ? 1 : 9;
const TRACED_LOADS = QUICK ? 1 : 3;
const VISIBLE_LOADS = QUICK ? 1 : 9;  // of 5, a median moved by 20 ms between quiet runs
const VIEWPORT = { width: 1366, height: 657 };  // a laptop's window: the game's page scales its canvas
const TARGET = COLORS.target;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vossamir-bench-'));
  const browser = await puppeteer.launch({
    executablePath: CHROMIUM, headless: true, userDataDir: profile, defaultViewport: VIEWPORT,
    args: ['--no-sandbox', '--enable-unsafe-swiftshader', '--use-angle=swiftshader', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync', '--mute-audio'],
  });
  return {
    browser,
    async close() {
      if (!browser.connected) return;  // closed already
      await browser.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// CPU seconds of the browser's processes (the page's renderer, the GPU
// process that runs SwiftShader, the browser itself), from /proc.
function browserCpu(rootPid) {
  const tick = 100;  // USER_HZ on Linux
  const procs = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      procs.set(Number(name), { ppid: Number(f[1]), cpu: (Number(f[11]) + Number(f[12])) / tick });
    } catch {
      // gone while read
    }
  }
  let total = 0;
  const within = (pid) => {
    for (let p = pid; p > 1; p = procs.get(p) ? procs.get(p).ppid : 0) if (p === rootPid) return true;
    return false;
  };
  for (const [pid, p] of procs) if (within(pid)) total += p.cpu;
  return total;
}

// In the page: the time of its first frame, a hook for each one after, and
// when its WebGL 2 context was asked for and given, which splits the load
// into what comes before the context, the context, and what comes after it.
function benchHook() {
  hookPresents(() => {
    if (window.firstFrame === undefined) window.firstFrame = performance.now();
    if (window.presentHook) window.presentHook();
  });
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (...args) {
    const asked = performance.now();
    const context = getContext.apply(this, args);
    if (args[0] === 'webgl2' && window.contextTimes === undefined) {
      window.contextTimes = { asked, given: performance.now() };
    }
    return context;
  };
}

// The game's page, or the floor's, loaded and drawing: its first frame's time
// since the navigation began, and the main thread's script time by then
// (DevTools' ScriptDuration, read as soon as the frame is seen).
async function openPage(run, url, game) {
  const page = await run.browser.newPage();
  await page.setCacheEnabled(false);
  await page.evaluateOnNewDocument(`${hookPresents};(${benchHook})();`);
  await page.goto(url);
  await page.waitForFunction(() => window.firstFrame !== undefined, { timeout: 120000, polling: 5 });
  const script = (await page.metrics()).ScriptDuration * 1000;
  if (game) {
    await page.waitForFunction(() => document.body.dataset.state === 'running' && window.Module.turns > 2,
      { timeout: 120000 });
  }
  const { firstFrame, contextTimes } = await page.evaluate(() => ({
    firstFrame: window.firstFrame, contextTimes: window.contextTimes,
  }));
  return { page, firstFrame, script, contextTimes };
}

// DevTools' trace events that are script on the page's main thread:
// evaluating and compiling it, and what the page's callbacks run.
const SCRIPT_EVENTS = new Set(['EvaluateScript', 'v8.compile', 'v8.compileModule', 'v8.evaluateModule',
  'FunctionCall', 'TimerFire', 'FireAnimationFrame', 'RunMicrotasks', 'EventDispatch', 'v8.run']);

// The main thread's script time to the first frame, from a DevTools trace of
// one load: the outermost script events of the renderer's main thread, which
// also holds what ScriptDuration leaves out of a wasm module's work.
async function tracedScript(run, url) {
  const page = await run.browser.newPage();
  await page.setCacheEnabled(false);
  await page.evaluateOnNewDocument(`${hookPresents};(${benchHook})();`);
  const file = path.join(os.tmpdir(), `vossamir-bench-trace-${process.pid}.json`);
  await page.tracing.start({ path: file, categories: ['devtools.timeline', 'v8', 'disabled-by-default-devtools.timeline'] });
  await page.goto(url);
  await page.waitForFunction(() => window.firstFrame !== undefined, { timeout: 120000, polling: 5 });
  await page.tracing.stop();
  await page.close();
  const events = JSON.parse(fs.readFileSync(file, 'utf8')).traceEvents;
  fs.rmSync(file, { force: true });
  const main = new Set(events.filter((e) => e.name === 'thread_name' && e.args.name === 'CrRendererMain')
    .map((e) => `${e.pid}:${e.tid}`));
  const script = events.filter((e) => e.ph === 'X' && SCRIPT_EVENTS.has(e.name) && main.has(`${e.pid}:${e.tid}`))
    .sort((a, b) => a.ts - b.ts);
  let total = 0, end = 0;
  for (const e of script) {
    if (e.ts < end) continue;  // inside one counted already
    total += e.dur || 0;
    end = e.ts + (e.dur || 0);
  }
  return total / 1000;
}

// The middle of the first blue block the page shows, in CSS pixels.
async function blueBlock(page) {
  const png = PNG.sync.read(Buffer.from(await page.screenshot({ type: 'png' })));
  let x0 = Infinity, y0 = Infinity, x1 = -1, y1 = -1;
  for (let y = 0, i = 0; y < png.height; y++) {
    for (let x = 0; x < png.width; x++, i += 4) {
      if (png.data[i] !== TARGET[0] || png.data[i + 1] !== TARGET[1] || png.data[i + 2] !== TARGET[2]) continue;
      if (x1 >= 0 && (x > x1 + 2 || y > y1 + 2)) continue;  // the first block only
      x0 = Math.min(x0, x); y0 = Math.min(y0, y); x1 = Math.max(x1, x); y1 = Math.max(y1, y);
    }
  }
  return x1 < 0 ? { x: VIEWPORT.width / 2, y: VIEWPORT.height / 2 } : { x: (x0 + x1) / 2, y: (y0 + y1) / 2 };
}

// CPU seconds per second over SECONDS: the page's main thread (the
// DevTools TaskDuration) and all of the browser's processes. With 'clicks'
// a click lands on the blue block every CLICK_EVERY_MS, found by a
// screenshot; with 'looks' only the screenshots are taken, so what the
// clicks themselves cost is the difference.
async function cpuPerSecond(run, page, mode) {
  const task = async () => (await page.metrics()).TaskDuration;
  const pid = run.browser.process().pid;
  const t0 = await task(), c0 = browserCpu(pid), w0 = Date.now();
  while (Date.now() - w0 < SECONDS * 1000) {
    if (mode !== 'idle') {
      const next = Date.now() + CLICK_EVERY_MS;
      const b = await blueBlock(page);
      if (mode === 'clicks') await page.mouse.click(b.x, b.y);
      await sleep(Math.max(0, next - Date.now()));
    } else {
      await sleep(250);
    }
  }
  const seconds = (Date.now() - w0) / 1000;
  return { page: (await task() - t0) / seconds, browser: (browserCpu(pid) - c0) / seconds };
}

// Turns of the loop per second of wall time over SECONDS.
async function turnRate(page) {
  const read = () => page.evaluate(() => [window.Module.turns, performance.now()]);
  const [t0, ms0] = await read();
  await sleep(SECONDS * 1000);
  const [t1, ms1] = await read();
  return (t1 - t0) / ((ms1 - ms0) / 1000);
}

// From each click's pointerdown to the end of the next presented frame, in ms.
async function clickToFrame(page) {
  await page.evaluate(() => {
    window.clickTimes = [];
    window.addEventListener('pointerdown', (e) => {
      const sample = { down: e.timeStamp, drawn: null };
      window.clickTimes.push(sample);
      window.presentHook = () => {
        sample.drawn = performance.now();
        window.presentHook = null;
      };
    }, true);
  });
  for (let i = 0; i < CLICKS; i++) {
    const b = await blueBlock(page);  // a hit moves the blocks, so a frame is drawn
    await page.mouse.click(b.x, b.y);
    await page.waitForFunction((n) => window.clickTimes.length === n && window.clickTimes[n - 1].drawn, {}, i + 1);
  }
  const ms = await page.evaluate(() => window.clickTimes.map((s) => s.drawn - s.down));
  return ms.sort((a, b) => a - b);
}

// The load's three parts, each a median of its own over the loads.
const CONTEXT_PARTS = [
  ['of which: before the WebGL context is asked for', (c) => c.asked],
  ['the context being made (getContext)', (c) => c.given - c.asked],
  ['from the context to the first frame', (c) => c.firstFrame - c.given],
];

const signed = (v) => (v >= 0 ? '+' : '') + v.toFixed(0);
const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

// The build's files and their compressed forms, as a host serves them.
function sizes() {
  return ['vossamir.wasm', 'index.html', 'vossamir-gif.js'].map((name) => {
    const size = (suffix) => fs.statSync(path.join(WEB_DIR, name + suffix)).size;
    return { name, raw: size(''), gzip: size('.gz'), br: size('.br') };
  });
}

// How a host sends the files: the compressed forms it has (a host with
// brotli has gzip too; the browser asks for brotli first).
const HOSTS = [
  { name: 'uncompressed', forms: [] },
  { name: 'gzip', forms: ['gzip'] },
  { name: 'brotli', forms: ['br', 'gzip'] },
];

// The game's files from the zip, and the floor page with its forms made as
// the build makes the game's, each host's through serve-web's code.
async function serveAll() {
  const game = pageFiles(path.join(WEB_DIR, 'vossamir-web.zip'));
  const plain = fs.readFileSync(path.join(__dirname, 'web-floor.html'));
  const floor = new Map([['web-floor.html', { plain, forms: Object.fromEntries(ENCODINGS.map((e) => [e.name, e.encode(plain)])) }]]);
  const only = (files, forms) => new Map([...files].map(([name, f]) => [name, {
    plain: f.plain, forms: Object.fromEntries(forms.map((e) => [e, f.forms[e]])),
  }]));
  const servers = [];
  const hosts = {};
  for (const host of HOSTS) {
    const g = await listen(only(game, host.forms), 0), f = await listen(only(floor, host.forms), 0);
    servers.push(g, f);
    hosts[host.name] = {
      game: `http://127.0.0.1:${g.address().port}/`,
      floor: `http://127.0.0.1:${f.address().port}/web-floor.html`,
    };
  }
  return {
    hosts,
    close() {
      for (const s of servers) {
        s.closeAllConnections();
        s.close();
      }
    },
  };
}

// The picture on screen, on each link and from each host, game and floor
// taking turns: per link and host, the loads of each page.
async function visibleLoads(run, hosts) {
  const decoder = await run.browser.newPage();  // decodes the trace's screenshots
  const hook = `${hookPresents};(${benchHook})();`;
  const out = {};
  for (const [link, conditions] of [['loopback', null], ['throttled', THROTTLED]]) {
    for (const host of HOSTS) {
      const loads = { game: [], floor: [] };
      for (let i = 0; i < VISIBLE_LOADS; i++) {
        for (const name of ['game', 'floor']) {
          loads[name].push(await tracedLoad(run.browser, decoder, hosts[host.name][name], conditions, hook));
        }
      }
      out[`${link} ${host.name}`] = loads;
    }
  }
  await decoder.close();
  return out;
}

// The load whose picture came at the median, and the median of a figure.
const medianLoad = (loads) => [...loads].sort((a, b) => a.visible - b.visible)[Math.floor(loads.length / 2)];

function visibleRows(visible) {
  const GOALS = { 'loopback brotli': 60, 'throttled brotli': 250 };
  const rows = [
    '| picture on screen, since the navigation began: link, host | floor | game | game − floor | goal |',
    '|---|---|---|---|---|',
  ];
  for (const [what, loads] of Object.entries(visible)) {
    const f = median(loads.floor.map((l) => l.visible)), g = median(loads.game.map((l) => l.visible));
    const goal = GOALS[what];
    const judged = goal === undefined ? '' : `at most +${goal} ms: ${g - f <= goal ? 'met' : `missed by ${(g - f - goal).toFixed(0)} ms`}`;
    rows.push(`| ${what}, median of ${VISIBLE_LOADS} loads (ms) | ${f.toFixed(0)} | ${g.toFixed(0)} | ${signed(g - f)} ms | ${judged} |`);
  }
  rows.push('', '| bytes that came in one load, host | floor | game |', '|---|---|---|');
  for (const host of HOSTS) {
    const loads = visible[`throttled ${host.name}`];
    rows.push(`| ${host.name} | ${median(loads.floor.map((l) => l.bytes))} | ${median(loads.game.map((l) => l.bytes))} |`);
  }
  rows.push('', '| main-thread tasks until the picture, brotli, in the median load | link | floor | game |', '|---|---|---|---|');
  for (const link of ['loopback', 'throttled']) {
    const f = medianLoad(visible[`${link} brotli`].floor), g = medianLoad(visible[`${link} brotli`].game);
    const task = (l) => `${l.longest.ms.toFixed(0)} ms: ${l.longest.name}${l.longest.makesContext ? '; makes the WebGL context' : ''}`;
    rows.push(`| the longest task | ${link} | ${task(f)} | ${task(g)} |`);
    rows.push(`| of it, getContext's own time / the rest of its task | ${link} | ${f.context.ms.toFixed(0)} / ` +
      `${f.context.taskRest.toFixed(0)} ms | ${g.context.ms.toFixed(0)} / ${g.context.taskRest.toFixed(0)} ms |`);
    rows.push(`| the longest task that does not make the context (goal: at most 50 ms) | ${link} | ` +
      `${f.other.ms.toFixed(0)} ms: ${f.other.name} | ${g.other.ms.toFixed(0)} ms: ${g.other.name} |`);
  }
  return rows;
}

async function main() {
  const served = await serveAll();
  const game = { url: served.hosts.uncompressed.game };
  const floorUrl = served.hosts.uncompressed.floor;
  const started = Date.now();
  const run = await launch();
  const load = os.loadavg()[0].toFixed(2);
  try {
    // One page at a time, so the browser's processes are that page's.
    const cpu = {};
    for (const [name, url, isGame] of [['game', game.url, true], ['floor', floorUrl, false]]) {
      const { page } = await openPage(run, url, isGame);
      await sleep(1000);  // past the first frames
      cpu[name] = {};
      for (const mode of ['idle', 'clicks', 'looks']) cpu[name][mode] = await cpuPerSecond(run, page, mode);
      await page.close();
    }
    const loads = { game: [], floor: [] };
    const scripts = { game: [], floor: [] };
    const contexts = { game: [], floor: [] };
    for (let i = 0; i < LOADS; i++) {
      for (const [name, url, isGame] of [['game', game.url, true], ['floor', floorUrl, false]]) {
        const { page, firstFrame, script, contextTimes } = await openPage(run, url, isGame);
        loads[name].push(firstFrame);
        scripts[name].push(script);
        contexts[name].push({ ...contextTimes, firstFrame });
        await page.close();
      }
    }

    const traced = { game: [], floor: [] };
    for (let i = 0; i < TRACED_LOADS; i++) {
      for (const [name, url] of [['game', game.url], ['floor', floorUrl]]) traced[name].push(await tracedScript(run, url));
    }
    const visible = await visibleLoads(run, served.hosts);

    const { page } = await openPage(run, game.url, true);
    const plain = await turnRate(page);
    await ctrlF12(page);
    const recording = await turnRate(page);
    await page.close();
    const clicks = await clickToFrame((await openPage(run, game.url, true)).page);
    await run.close();  // the memory rounds launch each browser afresh
    const memory = await memoryRounds(served.hosts.brotli.game);
    const pick = (q) => clicks[Math.min(clicks.length - 1, Math.floor(q * clicks.length))].toFixed(1);

    const version = execFileSync(CHROMIUM, ['--version']).toString().trim();
    const ratio = (g, f) => (f > 0 ? `${(g / f).toFixed(2)} ×` : '-');
    const row = (what, key) => `| CPU s per s, ${what}: the page's main thread | ${cpu.floor[key].page.toFixed(3)} | ` +
      `${cpu.game[key].page.toFixed(3)} | ${ratio(cpu.game[key].page, cpu.floor[key].page)} |\n` +
      `| the same, all of the browser's processes | ${cpu.floor[key].browser.toFixed(3)} | ` +
      `${cpu.game[key].browser.toFixed(3)} | ${ratio(cpu.game[key].browser, cpu.floor[key].browser)} |`;
    const lines = [
      `## Browser build, ${new Date().toISOString().slice(0, 16).replace('T', ' ')} UTC`,
      '',
      `\`make bench-web\` (bench/web.js): build/web served on 127.0.0.1, Debian's ${version}`,
      `headless with SwiftShader's WebGL 2, a ${VIEWPORT.width} × ${VIEWPORT.height} viewport, on the shared`,
      `machine (load ${load} at the start, ${os.loadavg()[0].toFixed(2)} at the end; the run took ` +
        `${((Date.now() - started) / 60000).toFixed(1)} min). The floor is bench/web-floor.html, a clear and 17`,
      'quads on every animation frame, in the same browser run; one page open at a time, the cache off.',
      'The files come through scripts/serve-web\'s code, uncompressed unless a row says otherwise.',
      '',
      '| figure | floor | game | game vs floor |',
      '|---|---|---|---|',
      row(`nobody playing, ${SECONDS} s`, 'idle'),
      row(`a click on the blue block every ${CLICK_EVERY_MS / 1000} s`, 'clicks'),
      row('the same screenshots to find the block, no click', 'looks'),
      `| load to first frame, median of ${LOADS} loads (ms) | ${median(loads.floor).toFixed(0)} | ` +
        `${median(loads.game).toFixed(0)} | ${signed(median(loads.game) - median(loads.floor))} ms |`,
      ...CONTEXT_PARTS.map(([what, part]) => {
        const f = median(contexts.floor.map(part)), g = median(contexts.game.map(part));
        return `| ${what}, median of ${LOADS} loads (ms) | ${f.toFixed(1)} | ${g.toFixed(1)} | ${signed(g - f)} ms |`;
      }),
      `| main-thread script time to the first frame (ScriptDuration), median of ${LOADS} loads (ms) | ` +
        `${median(scripts.floor).toFixed(1)} | ${median(scripts.game).toFixed(1)} | ` +
        `${ratio(median(scripts.game), median(scripts.floor))} |`,
      `| the same from a DevTools trace of the load, median of ${TRACED_LOADS} traced loads (ms) | ` +
        `${median(traced.floor).toFixed(1)} | ${median(traced.game).toFixed(1)} | ` +
        `${ratio(median(traced.game), median(traced.floor))} |`,
      '',
      `The picture on screen: the first screenshot of a DevTools trace (with screenshots) that shows the`,
      `background grey and the blue, since the navigation began; the throttled link is Lighthouse's mobile`,
      `(${THROTTLED.latency} ms latency, ${THROTTLED.downloadThroughput * 8 / 1e6} Mbps down, DevTools' network emulation).`,
      '',
      ...visibleRows(visible),
      '',
      '| figure | value |',
      '|---|---|',
      `| the loop's turns per second, ${SECONDS} s of play | ${plain.toFixed(2)} |`,
      `| the same while recording a GIF | ${recording.toFixed(2)} |`,
      `| click to the next drawn frame, ${CLICKS} clicks on the target: p50 / p90 / max | ` +
        `${pick(0.5)} / ${pick(0.9)} / ${clicks[clicks.length - 1].toFixed(1)} ms |`,
      ...sizes().map((s) => `| ${s.name}${s.name === 'vossamir-gif.js' ? ' (at the first recording)' : ''}: ` +
        `raw / gzip -9 / brotli 11 | ${(s.raw / 1024).toFixed(1)} / ${(s.gzip / 1024).toFixed(1)} / ` +
        `${(s.br / 1024).toFixed(1)} KiB |`),
      '',
      `Memory: in chromium (headless, as above) and in firefox-esr (on an Xvfb of its own, as the web tests`,
      'launch it), each launched afresh, the game from the brotli host; proportional set sizes from /proc,',
      'from 3 s after each part, every 2 s until they stop falling (at most 40 s; each browser told to collect',
      'its garbage before each reading: chromium over DevTools, firefox by about:memory\'s "Minimize memory',
      'usage"), the least reading kept.',
      '',
      ...memoryRows(memory),
      '',
    ];
    const section = lines.join('\n') + '\n';
    process.stdout.write(section);
    // In place of the last browser run (the history is in git).
    if (!QUICK) execFileSync('python3', [path.join(__dirname, 'results.py'), RESULTS, '## Browser build, '], { input: section });
  } finally {
    await run.close();
    served.close();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
