// The browser bench's load as the player sees it (bench/web.js runs it): one
// load of a page under a DevTools trace with screenshots, on the loopback or
// on a throttled link. From the trace: when the first screenshot that shows
// the picture (the game's background grey with its blue) was taken, since
// the navigation began; the renderer's main-thread tasks until then, the
// longest named by what it ran (the longest events inside, in ms) and whether
// it made the WebGL context. From the network: the bytes that came.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { COLORS } = require('../tests/web/picture');

// Lighthouse's mobile link: 150 ms of latency, 1.6 Mbps down, 750 kbps up.
const THROTTLED = { offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 750e3 / 8 };

const CATEGORIES = ['-*', 'devtools.timeline', 'disabled-by-default-devtools.timeline',
  'disabled-by-default-devtools.screenshot', 'toplevel', 'v8', 'blink.user_timing', 'loading', 'mojom', 'gpu'];

// Marks the page's hook leaves in the trace around its WebGL 2 context's
// making (console.timeStamp), which tell the task that made it.
const CONTEXT_MARKS = { asked: 'vossamir-context-asked', given: 'vossamir-context-given' };

// In the page, before its own scripts: the context's making marked.
function markContext(marks) {
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (...args) {
    if (args[0] !== 'webgl2' || window.contextMarked) return getContext.apply(this, args);
    window.contextMarked = true;
    console.timeStamp(marks.asked);
    const context = getContext.apply(this, args);
    console.timeStamp(marks.given);
    return context;
  };
}

// Does this screenshot show the picture? Decoded in a page of the browser
// (it is a JPEG): enough of the background grey, and some of the blue.
async function showsPicture(decoder, jpeg) {
  return decoder.evaluate(async (base64, grey, blue) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/jpeg' }));
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const ctx = canvas.getContext('2d');
    ctx.drawImage(bitmap, 0, 0);
    const d = ctx.getImageData(0, 0, bitmap.width, bitmap.height).data;
    const near = (i, c) => Math.abs(d[i] - c[0]) < 24 && Math.abs(d[i + 1] - c[1]) < 24 && Math.abs(d[i + 2] - c[2]) < 24;
    let g = 0, b = 0;
    for (let i = 0; i < d.length; i += 4) {
      if (near(i, grey)) g++;
      else if (near(i, blue)) b++;
    }
    const n = d.length / 4;
    return g > n * 0.2 && b > n * 0.0005;
  }, jpeg, COLORS.background, COLORS.target);
}

// The page's renderer main thread: the one the context marks are on.
function mainThread(events) {
  const mark = events.find((e) => e.name === 'TimeStamp' && e.args?.data?.message === CONTEXT_MARKS.asked);
  if (!mark) throw new Error('the trace holds no mark of the WebGL context');
  return { pid: mark.pid, tid: mark.tid };
}

const isTask = (e) => e.name === 'RunTask' || e.name === 'ThreadControllerImpl::RunTask';

// Events that only carry a task to its work.
const CARRIERS = new Set(['SimpleWatcher::OnHandleReady', 'Receive mojo message', 'BlinkScheduler_PerformMicrotaskCheckpoint',
  'AsyncTask Run', 'v8.run', 'RunMicrotasks', 'HTMLDocumentParser::DeferredPumpTokenizerIfPossible',
  'HTMLDocumentParser::PumpTokenizerIfPossible', 'HTMLDocumentParser::PumpTokenizer']);

// What a task ran: the three longest events inside it that are not only
// carriers, by name (a script's URL or a function's name where the trace
// gives one), nested ones included.
function taskName(task, onMain) {
  const within = onMain.filter((e) => !isTask(e) && !CARRIERS.has(e.name) && (e.dur || 0) >= 1000 &&
    e.ts >= task.ts && e.ts + e.dur <= task.ts + task.dur).sort((a, b) => b.dur - a.dur);
  const named = [];
  for (const e of within) {
    const data = e.args?.data || {};
    const where = data.url ? ` of ${path.basename(new URL(data.url).pathname) || '/'}`
      : data.functionName ? ` of ${data.functionName}` : '';
    const name = `${e.name}${where}`;
    if (!named.some((n) => n.name === name)) named.push({ name, ms: e.dur / 1000 });
    if (named.length === 3) break;
  }
  return named.length ? named.map((n) => `${n.name} ${n.ms.toFixed(0)}`).join(', ') : 'no traced event of 1 ms or more inside';
}

// One load of url in a fresh page: { visible, tasks, longest, context, bytes }
// in ms (bytes in bytes), all since the navigation began. link is THROTTLED or null.
async function tracedLoad(browser, decoder, url, link, hook) {
  const page = await browser.newPage();
  await page.setCacheEnabled(false);
  await page.evaluateOnNewDocument(`${hook};(${markContext})(${JSON.stringify(CONTEXT_MARKS)});`);
  const cdp = await page.createCDPSession();
  await cdp.send('Network.enable');
  if (link) await cdp.send('Network.emulateNetworkConditions', link);
  let bytes = 0;
  cdp.on('Network.loadingFinished', (e) => { bytes += e.encodedDataLength; });
  const file = path.join(os.tmpdir(), `vossamir-bench-visible-${process.pid}.json`);
  await page.tracing.start({ path: file, categories: CATEGORIES });
  await page.goto(url);
  await page.waitForFunction(() => window.firstFrame !== undefined, { timeout: 120000, polling: 5 });
  // The screenshot of the drawn frame comes once the GPU process has drawn
  // it: as long again as the load took, on a machine loaded enough to slow it.
  const firstFrame = await page.evaluate(() => window.firstFrame);
  await new Promise((resolve) => setTimeout(resolve, Math.min(10000, Math.max(1000, firstFrame))));
  await page.tracing.stop();
  await page.close();
  const events = JSON.parse(fs.readFileSync(file, 'utf8')).traceEvents;
  fs.rmSync(file, { force: true });

  const main = mainThread(events);
  const start = events.find((e) => e.name === 'navigationStart' && e.pid === main.pid && e.args?.data?.isLoadingMainFrame &&
    e.args.data.documentLoaderURL?.startsWith('http'));
  if (!start) throw new Error('the trace holds no navigationStart of the page');
  const shots = events.filter((e) => e.name === 'Screenshot' && e.ts > start.ts).sort((a, b) => a.ts - b.ts);
  let shown = null;
  for (const s of shots) {
    if (await showsPicture(decoder, s.args.snapshot)) {
      shown = s;
      break;
    }
  }
  if (!shown) throw new Error(`none of ${shots.length} screenshots of ${url} shows the picture`);

  const onMain = events.filter((e) => e.pid === main.pid && e.tid === main.tid && e.ph === 'X');
  // The outermost tasks: a task run inside another is part of it.
  const all = onMain.filter((e) => isTask(e) && e.ts + e.dur > start.ts && e.ts < shown.ts).sort((a, b) => a.ts - b.ts);
  const tasks = [];
  for (const t of all) if (!tasks.length || t.ts >= tasks.at(-1).ts + tasks.at(-1).dur) tasks.push(t);
  const mark = (name) => events.find((e) => e.name === 'TimeStamp' && e.args?.data?.message === name).ts;
  const asked = mark(CONTEXT_MARKS.asked), given = mark(CONTEXT_MARKS.given);
  const made = (t) => t.ts <= asked && given <= t.ts + t.dur;
  const longest = tasks.reduce((a, b) => (b.dur > a.dur ? b : a), tasks[0]);
  const others = tasks.filter((t) => !made(t));
  const otherLongest = others.reduce((a, b) => (b.dur > a.dur ? b : a), others[0]);
  const contextTask = tasks.find(made);
  const ms = (us) => us / 1000;
  return {
    visible: ms(shown.ts - start.ts),
    bytes,
    longest: { ms: ms(longest.dur), name: taskName(longest, onMain), makesContext: made(longest) },
    // The longest of the tasks that did not make the context, and the one
    // that did without getContext's own time.
    other: otherLongest ? { ms: ms(otherLongest.dur), name: taskName(otherLongest, onMain) } : { ms: 0, name: '-' },
    context: { ms: ms(given - asked), taskRest: contextTask ? ms(contextTask.dur - (given - asked)) : 0 },
  };
}

module.exports = { THROTTLED, tracedLoad };
