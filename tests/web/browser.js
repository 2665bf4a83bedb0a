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

const CHROMIUM_ARGS = [
  '--enable-unsafe-swiftshader', '--use-angle=swiftshader',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--no-first-run', '--disable-quic',
  // chromium's sandbox refuses to run as root.
  ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
];

// The pointer the page sees: a mouse, or one finger (coarse pointer).
const firefoxPrefs = (downloads, touch) => ({
  'browser.download.dir': downloads,
  'browser.download.folderList': 2,
  'browser.download.useDownloadDir': true,
  'browser.download.always_ask_before_handling_new_types': false,
  'browser.download.start_downloads_in_tmp_dir': false,
  'browser.download.alwaysOpenPanel': false,
  'browser.download.panel.shown': true,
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

// How each browser starts.
const BROWSERS = [
  {
    name: 'chromium',
    executable: process.env.VOSSAMIR_CHROMIUM ?? '/usr/bin/chromium',
    async start(dir) {
      return {
        browser: await puppeteer.launch({
          browser: 'chrome', executablePath: this.executable, headless: true, args: CHROMIUM_ARGS,
          userDataDir: dir.profile, defaultViewport: null,
          downloadBehavior: { policy: 'allow', downloadPath: dir.downloads },
        }),
        async stop() {},
      };
    },
  },
  {
    name: 'firefox',
    executable: process.env.VOSSAMIR_FIREFOX ?? '/usr/bin/firefox-esr',
    async start(dir, touch) {
      // Large enough for the biggest viewport the tests ask for.
      const x = await startXServer('2600x1400x24');
      try {
        return {
          browser: await puppeteer.launch({
            browser: 'firefox', executablePath: this.executable, headless: false,
            userDataDir: dir.profile, defaultViewport: null,
            env: { ...process.env, DISPLAY: x.display },
            extraPrefsFirefox: firefoxPrefs(dir.downloads, touch),
          }),
          stop: x.stop,
        };
      } catch (e) {
        await x.stop();
        throw e;
      }
    },
  },
];

// One browser running: `downloads` is where its downloads land. With touch,
// the page sees a coarse pointer (firefox can only be told so at launch).
async function launch(kind, { touch = false } = {}) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), `vossamir-${kind.name}-`));
  const dir = { profile: path.join(root, 'profile'), downloads: path.join(root, 'downloads') };
  fs.mkdirSync(dir.profile);
  fs.mkdirSync(dir.downloads);
  let started;
  try {
    started = await kind.start(dir, touch);
  } catch (e) {
    fs.rmSync(root, { recursive: true, force: true });
    throw e;
  }
  return {
    kind,
    touch,
    browser: started.browser,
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

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The viewport of a page unless a test asks for another: room for the
// canvas at one CSS pixel per pixel.
const VIEWPORT = { width: 1320, height: 820, deviceScaleFactor: 1 };

// A page of the running browser, at this viewport.
async function newPage(env, viewport = VIEWPORT) {
  const page = await env.browser.browser.newPage();
  await page.setViewport(viewport);
  return page;
}

// Until fn(arg) holds in the page, or a clear failure after timeout ms.
async function waitInPage(page, fn, arg, timeout, what) {
  try {
    await page.waitForFunction(fn, { timeout, polling: 50 }, arg);
  } catch (e) {
    throw new Error(`${what} (waited ${timeout} ms): ${e.message}`);
  }
}

// The game's page, loaded and turning. viewport as puppeteer takes it.
async function openGame(env, { viewport, url = env.server.url } = {}) {
  const page = await newPage(env, viewport);
  const errors = [];
  const log = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => log.push(m.text()));
  await page.evaluateOnNewDocument(hookScript);
  await page.goto(url);
  // Compiling the wasm and starting the software WebGL take long on a loaded machine.
  await waitInPage(page, () => document.body.dataset.state === 'running' && window.Module.turns > 2,
    null, 120000, 'the game never started turning');
  const game = {
    page, errors, log,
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
  const end = Date.now() + timeout;
  for (;;) {
    const s = await look(page, { pixels: false, timeout });
    if (test(s)) return s;
    if (Date.now() > end) throw new Error(`the canvas never showed what was waited for: ${JSON.stringify(s)}`);
    await pause(50);
  }
}

// The summaries of the frames presented from now on, with act() run once they
// are being taken, until done(frames) holds.
async function frames(page, act, done, timeout = 20000) {
  await page.evaluate(() => window.vossamirReader.take(3600));
  if (act) await act();
  const end = Date.now() + timeout;
  for (;;) {
    const list = await page.evaluate(() => window.vossamirReader.frames);
    if (done(list)) {
      await page.evaluate(() => window.vossamirReader.take(0));
      return list;
    }
    if (Date.now() > end) {
      throw new Error(`the frames never showed what was waited for: ${list.length} presented in ${timeout} ms`);
    }
    await pause(50);
  }
}

// Until the loop has turned n more times.
async function turns(page, n, timeout = 20000) {
  const start = await page.evaluate(() => window.Module.turns);
  await waitInPage(page, (k) => window.Module.turns >= k, start + n, timeout, `the loop did not turn ${n} times`);
}

// Until a line of a page's console log (openGame's `log`) matches pattern, or a
// clear failure: the browser tells of console lines on its own schedule, so a
// line may arrive after something the page did later, as a download.
async function logged(log, pattern, what, timeout = 20000) {
  const end = Date.now() + timeout;
  while (!log.some((line) => pattern.test(line))) {
    if (Date.now() > end) throw new Error(`${what} never logged in ${timeout} ms:\n${log.join('\n')}`);
    await pause(50);
  }
}

// The file of the one download that act() starts: its name and bytes, taken
// out of the download folder once complete.
async function download(env, act, timeout = 30000) {
  const dir = env.browser.downloads;
  // Emptied first: what a failed test left there cannot pass for this one.
  for (const name of fs.readdirSync(dir)) fs.rmSync(path.join(dir, name), { force: true });
  await act();
  const end = Date.now() + timeout;
  for (;;) {
    const names = fs.readdirSync(dir);
    const data = names.length === 1 ? complete(path.join(dir, names[0])) : null;
    if (data) {
      fs.rmSync(path.join(dir, names[0]));
      return { name: names[0], data };
    }
    if (Date.now() > end) throw new Error(`no download arrived in ${dir}: ${names.join(' ') || 'empty'}`);
    await pause(50);
  }
}

// A download's bytes once it is the one file of a capture's name, or null.
// Until then the browsers show other names: chromium writes NAME.crdownload,
// firefox a randomly named file (or NAME.part beside an empty NAME) that it
// renames when done, so a name read may be gone by the time it is opened.
function complete(file) {
  if (!CAPTURE_NAME.test(path.basename(file))) return null;
  try {
    const data = fs.readFileSync(file);
    return data.length > 0 ? data : null;
  } catch (e) {
    if (e.code === 'ENOENT') return null;
    throw e;
  }
}

// The page served once and each browser started once for a test file: body
// runs inside a `describe` per browser with `env.browser` and `env.server`
// there from its first test on. With touch, the browser's pointer is a finger.
function eachBrowser(body, { touch = false } = {}) {
  const { after, before, describe } = require('node:test');
  const { serve } = require('./server');
  const dir = process.env.VOSSAMIR_WEB_DIR || path.join(__dirname, '..', '..', 'build', 'web');
  const server = {};
  before(async () => Object.assign(server, await serve(dir)));
  after(() => server.close());
  for (const kind of BROWSERS) {
    describe(touch ? `${kind.name}, by touch` : kind.name, () => {
      const env = { kind, touch, get server() { return server; } };
      before(async () => {
        env.browser = await launch(kind, { touch });
      });
      after(async () => {
        await env.browser?.close();
      });
      body(env);
    });
  }
}

module.exports = {
  BROWSERS, launch, eachBrowser, newPage, openGame, canvasBox, aim, look, lookUntil, frames, turns, download,
  waitInPage, logged,
};
