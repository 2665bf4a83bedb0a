// Debian's headless chromium over the DevTools protocol (playwright-core): a
// fresh profile per launch, the game's page, what its canvas shows, and the
// summaries of the frames it presents, taken in the page as they are drawn.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');
const { PNG } = require('pngjs');

const { COLORS, summarize } = require('./picture');

const CHROMIUM = process.env.VOSSAMIR_CHROMIUM || '/usr/bin/chromium';
const ARGS = [
  '--headless=new', '--no-sandbox', '--enable-unsafe-swiftshader', '--use-angle=swiftshader',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--no-first-run', '--disable-quic',
];

async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vossamir-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM, headless: true, args: ARGS, acceptDownloads: true,
    viewport: { width: 1320, height: 820 }, deviceScaleFactor: 1,
  });
  return {
    context,
    async close() {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Runs in the page before it loads: the present hook summarizes the frames
// asked for while the drawing buffer still holds them.
function pageHook(colors) {
  const grab = document.createElement('canvas');
  grab.width = 1280;
  grab.height = 720;
  const ctx = grab.getContext('2d', { willReadFrequently: true });
  const reader = {
    want: 0,
    frames: [],
    take(n) {
      this.frames = [];
      this.want = n;
    },
    onPresent() {
      if (this.want <= 0) return;
      this.want--;
      ctx.drawImage(window.Module.canvas, 0, 0);
      const s = summarize(ctx.getImageData(0, 0, 1280, 720).data, colors);  // put beside this hook by openGame
      s.turn = window.Module.turns;
      this.frames.push(s);
    },
  };
  window.vossamirReader = reader;
  // The page makes Module before it loads the game: the hook goes in then.
  let module;
  Object.defineProperty(window, 'Module', {
    configurable: true,
    get() { return module; },
    set(m) {
      module = m;
      m.onPresent = () => reader.onPresent();
    },
  });
}

// The game's page, loaded and turning.
async function openGame(browser, url) {
  const page = await browser.context.newPage();
  const errors = [];
  const log = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => log.push(m.text()));
  await page.addInitScript({ content: `${summarize};(${pageHook})(${JSON.stringify(COLORS)});` });
  await page.goto(url);
  // Compiling the wasm and starting SwiftShader take long on a loaded machine.
  await page.waitForFunction(() => document.body.dataset.state === 'running' && window.Module.turns > 2,
    null, { timeout: 120000 });
  const box = await page.locator('canvas').boundingBox();
  // The mouse goes by the page's pixels; the game's by the canvas's.
  const moveTo = (x, y) => page.mouse.move(box.x + x, box.y + y);
  return { page, errors, log, moveTo };
}

// What the canvas shows now, as the browser composited it: RGBA and its summary.
async function look(page) {
  const png = PNG.sync.read(await page.locator('canvas').screenshot());
  return { rgba: png.data, ...summarize(png.data, COLORS) };
}

// Polls what the canvas shows until test(summary) holds; the last one is returned.
async function lookUntil(page, test, timeout = 20000) {
  const end = Date.now() + timeout;
  for (;;) {
    const s = await look(page);
    if (test(s)) return s;
    if (Date.now() > end) {
      const { rgba, ...summary } = s;  // the pixels would drown the message
      throw new Error(`the canvas never showed what was waited for: ${JSON.stringify(summary)}`);
    }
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
    if (Date.now() > end) throw new Error(`the frames never showed what was waited for (${list.length} taken)`);
    await page.waitForTimeout(50);
  }
}

// Until the loop has turned n more times.
async function turns(page, n, timeout = 20000) {
  const start = await page.evaluate(() => window.Module.turns);
  await page.waitForFunction(([s, k]) => window.Module.turns >= s + k, [start, n], { timeout });
}

// The page served and chromium started once for a test file, both ended with
// it: `game.browser` and `game.server` are there from its first test on.
function useGame() {
  const { after, before } = require('node:test');
  const { serve } = require('./server');
  const dir = process.env.VOSSAMIR_WEB_DIR || path.join(__dirname, '..', '..', 'build', 'web');
  const game = {};
  before(async () => {
    game.server = await serve(dir);
    game.browser = await launch();
  });
  after(async () => {
    await game.browser.close();
    game.server.close();
  });
  return game;
}

module.exports = { launch, useGame, openGame, look, lookUntil, frames, turns };
