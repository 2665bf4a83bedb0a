// What each browser shows: a real screenshot of the page, where the canvas is
// scaled down to fit, against the presented frame (the present hook's copy)
// scaled into the canvas's place as the stylesheet lays it out: the largest
// 16:9 box in the play area, centred, on the play area's black.
'use strict';

const assert = require('node:assert/strict');
const { describe, it } = require('node:test');
const { PNG } = require('pngjs');

const { eachBrowser, openGame, look } = require('./browser');
const { WIDTH, HEIGHT } = require('./picture');

// One CSS pixel per device pixel, and the canvas shown at 0.78 of its pixels.
const VIEWPORT = { width: 1000, height: 700, deviceScaleFactor: 1 };
const LETTERBOX = [0, 0, 0];
// A smooth scaler's pixel lies within the colours of the frame's pixels
// around its place (BESIDE of them, either way), give or take rounding.
const BESIDE = 1.5;
const SLACK = 3;
// Screen pixels this close to the canvas's edge take some of both sides.
const EDGE = 1.5;

// Where the canvas must be shown, in CSS pixels, from the play area's box.
function expectedBox(play) {
  const width = Math.min(play.width, play.height * WIDTH / HEIGHT);
  const height = width * HEIGHT / WIDTH;
  return { left: play.left + (play.width - width) / 2, top: play.top + (play.height - height) / 2, width, height };
}

// How far pixel (x, y) of the screenshot is off what it may be: 0 when it
// lies within the frame's colours around its place (or is the letterbox).
function excess(shot, frame, box, x, y) {
  const i = (y * shot.width + x) * 4;
  const cx = x + 0.5, cy = y + 0.5;
  const inside = cx > box.left + EDGE && cx < box.left + box.width - EDGE &&
    cy > box.top + EDGE && cy < box.top + box.height - EDGE;
  const outside = cx < box.left - EDGE || cx > box.left + box.width + EDGE ||
    cy < box.top - EDGE || cy > box.top + box.height + EDGE;
  if (outside) return Math.max(...LETTERBOX.map((v, c) => Math.abs(shot.data[i + c] - v)));
  if (!inside) return 0;
  const u = (cx - box.left) * WIDTH / box.width - 0.5, v = (cy - box.top) * HEIGHT / box.height - 0.5;
  const x0 = Math.max(0, Math.floor(u - BESIDE)), x1 = Math.min(WIDTH - 1, Math.ceil(u + BESIDE));
  const y0 = Math.max(0, Math.floor(v - BESIDE)), y1 = Math.min(HEIGHT - 1, Math.ceil(v + BESIDE));
  let worst = 0;
  for (let c = 0; c < 3; c++) {
    let lo = 255, hi = 0;
    for (let sy = y0; sy <= y1; sy++) {
      for (let sx = x0; sx <= x1; sx++) {
        const s = frame[(sy * WIDTH + sx) * 4 + c];
        if (s < lo) lo = s;
        if (s > hi) hi = s;
      }
    }
    const got = shot.data[i + c];
    worst = Math.max(worst, lo - got, got - hi);
  }
  return worst;
}

eachBrowser((env) => {
  describe('the screen', () => {
    it('a screenshot of the page shows the presented frame, scaled into the canvas\'s place', async () => {
      const game = await openGame(env, { viewport: VIEWPORT });
      const { page } = game;
      const frame = await look(page);
      const presented = await page.evaluate(() => window.vossamirReader.presented);
      const play = await page.evaluate(() => {
        const r = document.getElementById('play').getBoundingClientRect();
        return { left: r.left, top: r.top, width: r.width, height: r.height };
      });
      const shot = PNG.sync.read(Buffer.from(await page.screenshot({ type: 'png' })));
      assert.equal(await page.evaluate(() => window.vossamirReader.presented), presented,
        'a frame was presented while the screenshot was taken');
      assert.deepEqual([shot.width, shot.height], [VIEWPORT.width, VIEWPORT.height]);
      const box = expectedBox(play);
      assert.ok(box.width < WIDTH, `the canvas is shown scaled: ${JSON.stringify(box)}`);
      const bad = [];
      let worst = 0;
      for (let y = Math.ceil(play.top); y < Math.floor(play.top + play.height); y++) {
        for (let x = Math.ceil(play.left); x < Math.floor(play.left + play.width); x++) {
          const e = excess(shot, frame.rgba, box, x, y);
          worst = Math.max(worst, e);
          if (e > SLACK && bad.length < 10) bad.push(`(${x}, ${y}) off by ${e}`);
        }
      }
      assert.deepEqual(bad, [], `the screen is not the frame (worst ${worst}), in ${JSON.stringify(box)}`);
      assert.deepEqual(game.errors, []);
      await page.close();
    });
  });
});
