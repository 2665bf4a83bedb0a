// `make bench-web`: the browser build in Debian's headless chromium. The
// loop's own turns per second over 10 s (plain and while recording), click to
// the next drawn frame, and the sizes of what a host serves. Prints a
// markdown section for bench/RESULTS.md.
'use strict';

const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');

const { launch, openGame, look } = require('../tests/web/browser');
const { serve } = require('../tests/web/server');

const WEB_DIR = process.env.VOSSAMIR_WEB_DIR || path.join(__dirname, '..', 'build', 'web');
const SECONDS = 10;
const CLICKS = 20;

// Turns of the loop per second of wall time over SECONDS.
async function turnRate(page) {
  const read = () => page.evaluate(() => [window.Module.turns, performance.now()]);
  const [t0, ms0] = await read();
  await page.waitForTimeout(SECONDS * 1000);
  const [t1, ms1] = await read();
  return (t1 - t0) / ((ms1 - ms0) / 1000);
}

// From each click's mousedown to the end of the next presented frame, in ms.
async function clickToFrame(game) {
  const { page } = game;
  await page.evaluate(() => {
    window.clickTimes = [];
    window.addEventListener('mousedown', (e) => {
      const sample = { down: e.timeStamp, drawn: null };
      window.clickTimes.push(sample);
      const hook = window.Module.onPresent;
      window.Module.onPresent = () => {
        sample.drawn = performance.now();
        window.Module.onPresent = hook;
        hook();
      };
    }, true);
  });
  for (let i = 0; i < CLICKS; i++) {
    const shot = await look(page);
    const b = shot.target;  // a hit moves the blocks, so a frame is drawn
    await game.moveTo(Math.floor((b.x0 + b.x1) / 2), Math.floor((b.y0 + b.y1) / 2));
    await page.mouse.down();
    await page.mouse.up();
    await page.waitForFunction((n) => window.clickTimes.length === n && window.clickTimes[n - 1].drawn, i + 1);
  }
  const ms = await page.evaluate(() => window.clickTimes.map((s) => s.drawn - s.down));
  return ms.sort((a, b) => a - b);
}

function sizes() {
  return ['vossamir.wasm', 'vossamir.js', 'index.html'].map((name) => {
    const data = fs.readFileSync(path.join(WEB_DIR, name));
    return { name, raw: data.length, gzip: zlib.gzipSync(data, { level: 9 }).length };
  });
}

async function main() {
  const server = await serve(WEB_DIR);
  const browser = await launch();
  const load = os.loadavg()[0].toFixed(2);
  try {
    const game = await openGame(browser, server.url);
    const plain = await turnRate(game.page);
    await game.page.keyboard.down('Control');
    await game.page.keyboard.press('F12');
    await game.page.keyboard.up('Control');
    const recording = await turnRate(game.page);
    await game.page.close();
    const clicks = await clickToFrame(await openGame(browser, server.url));
    const pick = (q) => clicks[Math.min(clicks.length - 1, Math.floor(q * clicks.length))].toFixed(1);
    const version = execFileSync(process.env.VOSSAMIR_CHROMIUM || '/usr/bin/chromium', ['--version']).toString().trim();
    const lines = [
      `## Browser build, ${new Date().toISOString().slice(0, 16).replace('T', ' ')} UTC`,
      '',
      `\`make bench-web\` (bench/web.js): build/web served on 127.0.0.1, Debian's ${version}`,
      `headless with SwiftShader's WebGL 2, on the shared 2-core machine (load ${load} at the start).`,
      '',
      '| figure | value |',
      '|---|---|',
      `| the loop's turns per second, ${SECONDS} s of play | ${plain.toFixed(2)} |`,
      `| the same while recording a GIF | ${recording.toFixed(2)} |`,
      `| click to the next drawn frame, ${CLICKS} clicks on the target: p50 / p90 / max | ` +
        `${pick(0.5)} / ${pick(0.9)} / ${clicks[clicks.length - 1].toFixed(1)} ms |`,
      ...sizes().map((s) => `| ${s.name}: raw / gzip -9 | ${(s.raw / 1024).toFixed(1)} / ${(s.gzip / 1024).toFixed(1)} KiB |`),
      '',
    ];
    process.stdout.write(lines.join('\n') + '\n');
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
