// The browsers of the web tests, both through puppeteer-core: Debian's
// headless chromium over the DevTools protocol, and Debian's firefox-esr over
// WebDriver BiDi on an Xvfb of its own (headless, it has no WebGL 2). A fresh
// profile and download folder per launch; the game's page; the frames it
// presents, summarized in the page as they are drawn.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require('puppeteer-core');
const { PNG } = require('pngjs');

const { FACTS, WIDTH, HEIGHT, CAPTURE_NAME, summarize } = require('./picture');
const { hookPresents } = require('./present_hook');
const { startXServer } = require('./x_server');
const { startWindowManager } = require('./window_manager');
const { INTERVAL, waitFor } = require('./wait');

const CHROMIUM_ARGS = [
  '--enable-unsafe-swiftshader', '--use-angle=swiftshader',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--no-first-run', '--disable-quic',
  // chromium's sandbox refuses to run as root.
  ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
];

// The pointer the page sees: a mouse, or one finger (coarse pointer). On a
// desktop the Downloads panel opens on a download, as it does for a player.
const firefoxPrefs = (downloads, touch, desktop) => ({
  'browser.download.dir': downloads,
  'browser.download.folderList': 2,
  'browser.download.useDownloadDir': true,
  'browser.download.always_ask_before_handling_new_types': false,
  'browser.download.start_downloads_in_tmp_dir': false,
  ...(desktop ? {} : { 'browser.download.alwaysOpenPanel': false, 'browser.download.panel.shown': true }),
  'browser.helperApps.neverAsk.saveToDisk': 'image/png,image/gif',
  'full-screen-api.warning.timeout': 0,
  'full-screen-api.transition-duration.enter': '0 0',
  'full-screen-api.transition-duration.leave': '0 0',
  ...(touch ? {
    'dom.w3c_touch_events.enabled': 1,
    'dom.maxtouchpoints.testing.value': 1,
    'ui.primaryPointerCapabilities': 1,  // coarse, no hover
    'ui.allPointerCapabilities': 1,
  } : {}),
});

// An Xvfb large enough for the biggest viewport the tests ask for; with a
// desktop, openbox on it too. Its display, and stop().
async function startDisplay(desktop) {
  const x = await startXServer('2600x1400x24');
  try {
    const stopManager = desktop ? await startWindowManager(x.display) : async () => {};
    return {
      display: x.display,
      async stop() {
        await stopManager();
        await x.stop();
      },
    };
  } catch (e) {
    await x.stop();
    throw e;
  }
}

// Starts a browser on a display of its own, which it stops with the browser.
async function onDisplay(desktop, launchOn) {
  const x = await startDisplay(desktop);
  try {
    return { browser: await launchOn(x.display), display: x.display, stop: x.stop };
  } catch (e) {
    await x.stop();
    throw e;
  }
}

// How each browser starts. A desktop: a window of its own on an X server
// under a window manager, as a player's (chromium is headless otherwise).
const BROWSERS = [
  {
    name: 'chromium',
    executable: process.env.VOSSAMIR_CHROMIUM ?? '/usr/bin/chromium',
    async start(dir, touch, desktop) {
      const options = (headless, env) => ({
        browser: 'chrome', executablePath: this.executable, headless, args: CHROMIUM_ARGS,
        userDataDir: dir.profile, defaultViewport: null, env,
        downloadBehavior: { policy: 'allow', downloadPath: dir.downloads },
      });
      if (!desktop) return { browser: await puppeteer.launch(options(true)), async stop() {} };
      return onDisplay(true, (display) => puppeteer.launch(options(false, { ...process.env, DISPLAY: display })));
    },
  },
  {
    name: 'firefox',
    executable: process.env.VOSSAMIR_FIREFOX ?? '/usr/bin/firefox-esr',
    async start(dir, touch, desktop, systemAccess) {
      return onDisplay(desktop, (display) => puppeteer.launch({
        browser: 'firefox', executablePath: this.executable, headless: false,
        userDataDir: dir.profile, defaultViewport: null,
        env: { ...process.env, DISPLAY: display },
        extraPrefsFirefox: firefoxPrefs(dir.downloads, touch, desktop),
        args: systemAccess ? ['--remote-allow-system-access'] : [],
      }));
    },
  },
];

// One browser running: `downloads` is where its downloads land. With touch,
// the page sees a coarse pointer (firefox can only be told so at launch).
// With desktop, its window is on `display`, under a window manager. With
// systemAccess, firefox opens its own pages too (the bench's about:memory).
async function launch(kind, { touch = false, desktop = false, systemAccess = false } = {}) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), `vossamir-${kind.name}-`));
  const dir = { profile: path.join(root, 'profile'), downloads: path.join(root, 'downloads') };
  fs.mkdirSync(dir.profile);
  fs.mkdirSync(dir.downloads);
  let started;
  try {
    started = await kind.start(dir, touch, desktop, systemAccess);
  } catch (e) {
    fs.rmSync(root, { recursive: true, force: true });
    throw e;
  }
  return {
    kind,
    touch,
    browser: started.browser,
    display: started.display,
    downloads: dir.downloads,
    async close() {
      await started.browser.close();
      await started.stop();
      fs.rmSync(root, { recursive: true, force: true });
    },
  };
}

// Runs in the page before it loads: the present hook keeps a copy of each
// presented frame while the drawing buffer still holds it (the canvas shows
// that frame until the next is presented), and summarizes those asked for.
function pageHook(facts) {
  const { WIDTH: width, HEIGHT: height } = facts;
  const grab = document.createElement('canvas');
  grab.width = width;
  grab.height = height;
  const ctx = grab.getContext('2d', { willReadFrequently: true });
  const summary = () => summarize(ctx.getImageData(0, 0, width, height).data, facts);  // put beside this hook
  const reader = {
    presented: 0,
    want: 0,
    frames: [],
    take(n) {
      this.frames = [];
      this.want = n;
    },
    // The frame shown now: its summary, and its PNG if asked for.
    shown(png) {
      return { ...summary(), turn: window.Module.turns, png: png ? grab.toDataURL('image/png') : null };
    },
    // The summary of another picture in the page (a canvas or an image).
    of(source) {
      const c = document.createElement('canvas');
      c.width = width;
      c.height = height;
      const x = c.getContext('2d', { willReadFrequently: true });
      x.drawImage(source, 0, 0, width, height);
      return summarize(x.getImageData(0, 0, width, height).data, facts);
    },
    onPresent() {
      ctx.drawImage(window.Module.canvas, 0, 0);
      this.presented++;
      if (this.want <= 0) return;
      this.want--;
      this.frames.push({ ...summary(), turn: window.Module.turns });
    },
  };
  window.vossamirReader = reader;
  hookPresents(() => reader.onPresent());
}

const hookScript = `${summarize};${hookPresents};(${pageHook})(${JSON.stringify(FACTS)});`;

// The viewport of a page unless a test asks for another: room for the
// canvas at one CSS pixel per pixel.
const VIEWPORT = { width: 1320, height: 820, deviceScaleFactor: 1 };

// A page of the running browser, at this viewport, or the window's own with null.
async function newPage(env, viewport = VIEWPORT) {
  const page = await env.browser.browser.newPage();
  if (viewport) await page.setViewport(viewport);
  return page;
}

// Until fn(arg) holds in the page, or a clear failure after timeout ms. The
// page polls (through navigations), at the pace of waitFor.
async function waitInPage(page, fn, arg, timeout, what) {
  try {
    await page.waitForFunction(fn, { timeout, polling: INTERVAL }, arg);
  } catch (e) {
    throw new Error(`${what} (waited ${timeout} ms): ${e.message}`);
  }
}

// Until the game's page in `frame` (the page itself, or a frame of it) turns.
async function started(frame) {
  // Compiling the wasm and starting the software WebGL take long on a loaded
  // machine. A page that says it cannot run fails at once, with its words.
  await waitInPage(frame, () => (document.body.dataset.state === 'running' && window.Module.turns > 2) ||
    ['failed', 'no-webgl2'].includes(document.body.dataset.state), null, 120000, 'the game never started turning');
  const [state, words] = await frame.evaluate(() => [document.body.dataset.state,
    document.getElementById('notice-text').textContent]);
  if (state !== 'running') throw new Error(`the page did not start the game (${state}): ${words}`);
}

// Runs in every document the page loads until forget() is called: this origin's
// capture counter starts afresh, so each test's first capture is number 000.
const forgetCounter = () => { try { localStorage.clear(); } catch (e) { /* none to clear */ } };

// The game framed by frame.html (query as it takes it), once it is loaded;
// with crossOrigin, the host's page is served from another port of 127.0.0.1,
// another origin, so the game cannot see into it.
function hosted(query, { crossOrigin = false } = {}) {
  return {
    crossOrigin,
    path: `frame.html?${new URLSearchParams(query)}`,
    frame: (page) => page.waitForFrame((f) => f.url().split('?')[0].endsWith('/index.html'), { timeout: 60000 }),
  };
}

// The game's page, loaded and turning. viewport as puppeteer takes it; with
// host (from hosted()), the game in a host's frame, which is `frame`;
// prepare(preparing) runs in each document before the page's own scripts.
async function openGame(env, { viewport, url = env.server.url, host, prepare, preparing } = {}) {
  const page = await newPage(env, viewport);
  const errors = [];
  const log = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => log.push(m.text()));
  await page.evaluateOnNewDocument(hookScript);
  const fresh = await page.evaluateOnNewDocument(forgetCounter);
  if (prepare) await page.evaluateOnNewDocument(prepare, preparing);
  const framed = host ? host.frame(page) : page;
  const hostUrl = (path) => {
    if (!host.crossOrigin) return url + path;
    return `${env.hostServer.url}${path}&src=${encodeURIComponent(`${url}index.html`)}`;
  };
  await page.goto(host ? hostUrl(host.path) : url);
  const frame = await framed;
  await started(frame);
  const game = {
    page, frame, errors, log,
    // From now on a reload keeps the counter, as a player's browser does.
    async keepCounter() {
      await page.removeScriptToEvaluateOnNewDocument(fresh.identifier);
    },
    // The CSS pixel to send for game pixel (x, y): see aim().
    async toClient(x, y, toward) {
      return aim(await canvasBox(page), x, y, toward);
    },
    async moveTo(x, y, toward) {
      const at = await game.toClient(x, y, toward);
      await page.mouse.move(at.client.x, at.client.y);
      return at;
    },
    // A click, or a tap when the launch's pointer is a finger, at game pixel
    // (x, y) as aim() finds it, held across a frame boundary so that the
    // press and the release are seen apart; the game pixel pressed is returned.
    async press(x, y, toward) {
      const at = await game.toClient(x, y, toward);
      if (env.touch) {
        const finger = await page.touchscreen.touchStart(at.client.x, at.client.y);
        await turns(page, 2);
        await finger.end();
      } else {
        await page.mouse.move(at.client.x, at.client.y);
        await page.mouse.down();
        await turns(page, 2);
        await page.mouse.up();
      }
      return at.game;
    },
  };
  return game;
}

// Browsers deliver pointer positions in whole CSS pixels (firefox rounds,
// chromium truncates a fraction), so the tests send whole ones: the client
// coordinate c that the page maps, floor((c - left) * size / shown), onto
// game pixel g, clear of a rounding edge. When the canvas is shown smaller
// than its pixels, some g have no such c: then the nearest g toward `toward`
// (+1 or -1) that has one. Returns { client, game }: what is sent, and the
// game pixel it maps to.
function aimAxis(start, shown, size, g, toward) {
  const scale = size / shown;
  for (let k = g; k >= 0 && k < size; k += toward) {
    for (let c = Math.floor(start + k / scale) - 1; c <= Math.ceil(start + (k + 1) / scale) + 1; c++) {
      const u = (c - start) * scale;
      const exact = scale === 1 && Number.isInteger(u);  // nothing to round
      if (Math.floor(u) === k && (exact || (u - k > 0.01 && u - k < 0.99))) return { c, k };
    }
  }
  throw new Error(`no CSS pixel maps onto game pixel ${g} or past it`);
}

function aim(box, x, y, toward = { x: 1, y: 1 }) {
  const ax = aimAxis(box.left, box.width, WIDTH, x, toward.x);
  const ay = aimAxis(box.top, box.height, HEIGHT, y, toward.y);
  return { client: { x: ax.c, y: ay.c }, game: { x: ax.k, y: ay.k } };
}

// The canvas's box in CSS pixels, as the page measures it.
function canvasBox(page) {
  return page.evaluate(() => {
    const r = document.getElementById('canvas').getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height };
  });
}

// The frame the canvas shows now, the last one presented: RGBA and summary.
async function look(page, { pixels = true, timeout = 20000 } = {}) {
  await waitInPage(page, () => window.vossamirReader.presented > 0, null, timeout, 'no frame was presented');
  const { png, ...summary } = await page.evaluate((p) => window.vossamirReader.shown(p), pixels);
  if (!pixels) return summary;
  return { rgba: PNG.sync.read(Buffer.from(png.slice(png.indexOf(',') + 1), 'base64')).data, ...summary };
}

// Polls what the canvas shows until test(summary) holds; the last one is returned.
async function lookUntil(page, test, timeout = 20000) {
  let s;
  return waitFor(async () => {
    s = await look(page, { pixels: false, timeout });
    return test(s) && s;
  }, { timeout, what: () => `the canvas never showed what was waited for: ${JSON.stringify(s)}` });
}

// The summaries of the frames presented from now on, with act() run once they
// are being taken, until done(frames) holds.
async function frames(page, act, done, timeout = 20000) {
  await page.evaluate(() => window.vossamirReader.take(3600));
  if (act) await act();
  let list;
  await waitFor(async () => {
    list = await page.evaluate(() => window.vossamirReader.frames);
    return done(list);
  }, { timeout, what: () => `the frames never showed what was waited for: ${list.length} presented` });
  await page.evaluate(() => window.vossamirReader.take(0));
  return list;
}

// Until the loop has turned n more times.
async function turns(page, n, timeout = 20000) {
  const start = await page.evaluate(() => window.Module.turns);
  await waitInPage(page, (k) => window.Module.turns >= k, start + n, timeout, `the loop did not turn ${n} times`);
}

// Left Control + F12, the game's key for starting and stopping a recording.
async function ctrlF12(page) {
  await page.keyboard.down('Control');
  await page.keyboard.press('F12');
  await page.keyboard.up('Control');
}

// Left Control + F12, and until the game's log says a recording started (as
// `name`, where given).
async function startRecording(page, log, name = '') {
  await ctrlF12(page);
  const as = name && `: ${name.replace(/\./g, '\\.')}`;
  await logged(log, new RegExp(`^INFO: CAPTURE: Recording started${as}`), 'the recording\'s start');
}

// From now on the page keeps whether a recording runs, as the game tells it
// (window.recordingNow), and when each one started and stopped by the page's
// clock (window.recordingTimes: { on, at } in ms, as performance.now).
function watchRecording(page) {
  return page.evaluate(() => {
    const told = window.Module.onRecording;
    window.recordingNow = false;
    window.recordingTimes = [];
    window.Module.onRecording = (on) => {
      window.recordingNow = on;
      window.recordingTimes.push({ on, at: performance.now() });
      if (told) told(on);
    };
  });
}

// Until a line of a page's console log (openGame's `log`) matches pattern, or a
// clear failure: the browser tells of console lines on its own schedule, so a
// line may arrive after something the page did later, as a download.
async function logged(log, pattern, what, timeout = 20000) {
  await waitFor(() => log.some((line) => pattern.test(line)),
    { timeout, what: () => `${what} never logged:\n${log.join('\n')}` });
}

// The tray's captures, newest first: each entry's name.
function trayNames(frame) {
  return frame.$$eval('#captures li', (items) => items.map((i) => i.dataset.name));
}

// The tray in view: in a frame too small for it beside the field, opened from the bar.
async function showTray(frame) {
  const folded = await frame.$eval('#show-tray', (b) => b.checkVisibility());
  if (folded && !(await frame.$eval('#tray', (t) => t.checkVisibility()))) await frame.click('#show-tray');
}

// The capture that act() makes, once it is in the tray: its name and bytes,
// read from the page, newest first.
async function captured(frame, act, timeout = 30000) {
  const before = (await trayNames(frame)).length;
  await act();
  await waitInPage(frame, (n) => document.querySelectorAll('#captures li').length > n, before, timeout,
    'no capture reached the tray');
  return trayFile(frame, 0);
}

async function trayFile(frame, index) {
  const { name, base64 } = await frame.evaluate(async (i) => {
    const item = document.querySelectorAll('#captures li')[i];
    const bytes = new Uint8Array(await (await fetch(item.dataset.file)).arrayBuffer());
    let text = '';
    for (let k = 0; k < bytes.length; k += 0x8000) text += String.fromCharCode(...bytes.subarray(k, k + 0x8000));
    return { name: item.dataset.name, base64: btoa(text) };
  }, index);
  return { name, data: Buffer.from(base64, 'base64') };
}

// The files in the download folder now, complete or not.
function downloaded(env) {
  return fs.readdirSync(env.browser.downloads);
}

// The file of the one download that act() starts: its name and bytes, taken
// out of the download folder once complete under a name that `named` takes
// (a capture's unless told).
async function download(env, act, { timeout = 30000, named = CAPTURE_NAME } = {}) {
  const dir = env.browser.downloads;
  // Emptied first: what a failed test left there cannot pass for this one.
  for (const name of fs.readdirSync(dir)) fs.rmSync(path.join(dir, name), { force: true });
  await act();
  let names;
  const file = await waitFor(() => {
    names = fs.readdirSync(dir);
    const data = names.length === 1 ? complete(path.join(dir, names[0]), named) : null;
    return data && { name: names[0], data };
  }, { timeout, what: () => `no download arrived in ${dir}: ${names.join(' ') || 'empty'}` });
  fs.rmSync(path.join(dir, file.name));
  return file;
}

// A download's bytes once it is the one file of its name, or null.
// Until then the browsers show other names: chromium writes NAME.crdownload,
// firefox a randomly named file (or NAME.part beside an empty NAME) that it
// renames when done, so a name read may be gone by the time it is opened.
function complete(file, named) {
  if (!named.test(path.basename(file))) return null;
  try {
    const data = fs.readFileSync(file);
    return data.length > 0 ? data : null;
  } catch (e) {
    if (e.code === 'ENOENT') return null;
    throw e;
  }
}

// The page served once and each browser started once for a test file: body
// runs inside a `describe` per browser with `env.browser`, `env.server` and
// `env.hostServer` (the host's pages, frame.html, on another origin) there
// from its first test on. With touch, the browser's pointer is a finger;
// with desktop, the browser is a window on an X server with a window manager.
function eachBrowser(body, { touch = false, desktop = false } = {}) {
  const { after, before, describe } = require('node:test');
  const { serve } = require('./server');
  const dir = process.env.VOSSAMIR_WEB_DIR || path.join(__dirname, '..', '..', 'build', 'web');
  const server = {}, hostServer = {};
  const extra = { 'frame.html': path.join(__dirname, 'frame.html') };
  before(async () => {
    Object.assign(server, await serve(dir, { extra }));
    Object.assign(hostServer, await serve(__dirname, { extra }));
  });
  after(() => {
    server.close();
    hostServer.close();
  });
  for (const kind of BROWSERS) {
    describe(touch ? `${kind.name}, by touch` : kind.name, () => {
      const env = { kind, touch, get server() { return server; }, get hostServer() { return hostServer; } };
      before(async () => {
        env.browser = await launch(kind, { touch, desktop });
      });
      after(async () => {
        await env.browser?.close();
      });
      body(env);
    });
  }
}

module.exports = {
  BROWSERS, launch, eachBrowser, newPage, openGame, hosted, started, canvasBox, aim, look, lookUntil, frames, turns,
  ctrlF12, startRecording, watchRecording, download, downloaded, captured, trayNames, showTray, trayFile, waitInPage, waitFor, logged,
};
