// The page on every screen: a table of viewports, each with the whole canvas
// in view and no scroll bars, the first frame exact, and a press at the shown
// place of a hit window's edge doing what the hit rule says; fullscreen; and
// a game host's small frame, where the bar takes one line and keeps still.
'use strict';

const assert = require('node:assert/strict');
const { describe, it } = require('node:test');

const {
  eachBrowser, openGame, hosted, look, lookUntil, turns, waitInPage, captured, canvasBox, showTray, ctrlF12,
} = require('./browser');
const { WIDTH, HEIGHT, START, REACH, scoreShown, blockAt, hits, firstFrameFaults } = require('./picture');

const PHONE = { deviceScaleFactor: 3, hasTouch: true, isMobile: true };
const VIEWPORTS = [
  { name: 'a laptop', viewport: { width: 1366, height: 657, deviceScaleFactor: 1 } },
  { name: 'a desktop', viewport: { width: 1920, height: 960, deviceScaleFactor: 1 } },
  { name: 'a large screen at ratio 2', viewport: { width: 2560, height: 1300, deviceScaleFactor: 2 } },
  { name: 'a phone, upright', touch: true, viewport: { width: 390, height: 844, ...PHONE } },
  { name: 'a phone, turned', touch: true, viewport: { width: 844, height: 390, ...PHONE, isLandscape: true } },
];

// The canvas's place and the page's extent, as the page measures them.
function layout(page) {
  return page.evaluate(() => {
    const c = document.getElementById('canvas');
    const r = c.getBoundingClientRect();
    const up = c.parentElement.getBoundingClientRect();
    const d = document.documentElement;
    return {
      pixels: [c.width, c.height], left: r.left, top: r.top, right: r.right, bottom: r.bottom,
      width: r.width, height: r.height, holder: { width: up.width, height: up.height },
      view: { width: innerWidth, height: innerHeight }, scroll: { width: d.scrollWidth, height: d.scrollHeight },
      legend: document.getElementById('legend').textContent,
      turnHint: document.getElementById('turn').checkVisibility(),
    };
  });
}

// The canvas whole in view at the largest 16:9 size its holder gives it.
function assertFits(l) {
  const why = JSON.stringify(l);
  assert.deepEqual(l.pixels, [WIDTH, HEIGHT], why);
  const slack = 0.01;  // layout's fractions of a pixel
  assert.ok(l.left >= -slack && l.top >= -slack, why);
  assert.ok(l.right <= l.view.width + slack && l.bottom <= l.view.height + slack, why);
  assert.ok(l.scroll.width <= l.view.width && l.scroll.height <= l.view.height, `scroll bars: ${why}`);
  assert.ok(Math.abs(l.width * HEIGHT - l.height * WIDTH) <= WIDTH, `not ${WIDTH}:${HEIGHT}: ${why}`);
  assert.ok(Math.abs(l.width - l.holder.width) < 1 || Math.abs(l.height - l.holder.height) < 1,
    `not the largest fit: ${why}`);
}

// Presses at the edges of the target's hit window: one pixel out on the left,
// then above (nothing happens), then its top-left corner (the blocks move).
// Where the canvas is shown smaller than its pixels and the edge pixel has no
// CSS pixel of its own, the nearest one outward (miss) or inward (hit).
async function assertEdges(game) {
  const T = START.target;
  const misses = [
    { at: [T.x - REACH - 1, T.y], toward: { x: -1, y: 1 }, why: 'one left of the window' },
    { at: [T.x, T.y - REACH - 1], toward: { x: 1, y: -1 }, why: 'one above the window' },
  ];
  for (const m of misses) {
    const g = await game.press(...m.at, m.toward);
    assert.ok(!hits(T, g.x, g.y) && !hits(START.trap, g.x, g.y), `${m.why}: aimed at ${JSON.stringify(g)}`);
    await turns(game.page, 6);
    const shot = await look(game.page, { pixels: false });
    assert.deepEqual(blockAt(shot.target), START.target, `${m.why}: pressed ${JSON.stringify(g)}`);
    assert.equal(scoreShown(shot), 0, m.why);
  }
  const g = await game.press(T.x - REACH, T.y - REACH, { x: 1, y: 1 });
  assert.ok(hits(T, g.x, g.y), `the corner: aimed at ${JSON.stringify(g)}`);
  await lookUntil(game.page, (s) => JSON.stringify(blockAt(s.target)) !== JSON.stringify(START.target));
}

// A capture in the tray, beside the field or under it: the canvas's box the
// same to the pixel, and each of the tray's buttons and pictures whole,
// inside the tray and the view, none cut off.
async function assertTrayWhole(page) {
  const before = await canvasBox(page);
  await captured(page, () => page.click('#screenshot'));
  await waitInPage(page, () => document.querySelector('#captures li img').complete, null, 20000, 'no thumbnail');
  assert.deepEqual(await canvasBox(page), before, 'the first capture moved the field');
  const l = await page.evaluate(() => {
    const box = (e) => {
      const r = e.getBoundingClientRect();
      return { left: r.left, right: r.right };
    };
    const tray = document.getElementById('tray');
    const parts = [...tray.querySelectorAll('button, img')];
    const what = (e) => e.id || e.textContent || e.tagName;
    return { tray: box(tray), view: innerWidth, parts: parts.map((e) => ({ what: what(e), ...box(e) })) };
  });
  const slack = 0.01;
  for (const p of l.parts) {
    assert.ok(p.left >= l.tray.left - slack && p.right <= Math.min(l.tray.right, l.view) + slack,
      `${p.what} cut off: ${JSON.stringify(l)}`);
  }
}

for (const touch of [false, true]) {
  eachBrowser((env) => {
    describe('viewports', () => {
      for (const v of VIEWPORTS.filter((c) => !!c.touch === touch)) {
        const { width, height, deviceScaleFactor: ratio } = v.viewport;
        it(`${v.name}, ${width} x ${height} at ratio ${ratio}: fits, first frame exact, edges hit as the rule says`,
          async () => {
            const game = await openGame(env, { viewport: v.viewport });
            const l = await layout(game.page);
            assertFits(l);
            assert.equal(await game.page.evaluate(() => devicePixelRatio), ratio);
            assert.match(l.legend, touch ? /^Tap the blue block/ : /^Click the blue block/);
            assert.equal(l.turnHint, touch && height > width, 'the hint to turn the phone');
            assert.deepEqual(firstFrameFaults(await look(game.page, { pixels: false })), []);
            await assertEdges(game);
            await assertTrayWhole(game.page);
            assert.deepEqual(game.errors, []);
            await game.page.close();
          });
      }
    });

    if (touch) {
      describe('fullscreen on a phone', () => {
        // Screen Orientation as the page sees it: a lock that is kept, or none at all.
        const LOCKS = [
          { name: 'turns the game to landscape where the browser can lock it', lock: true },
          { name: 'does nothing more where the browser cannot lock the orientation', lock: false },
        ];
        for (const c of LOCKS) {
          it(c.name, async () => {
            // The order of what the page asks: browsers refuse a lock outside fullscreen.
            const orientation = (lock) => {
              window.locked = [];
              window.asked = [];
              const ask = Element.prototype.requestFullscreen;
              Element.prototype.requestFullscreen = function (...args) {
                window.asked.push('fullscreen');
                return ask.apply(this, args).then((v) => {
                  window.asked.push('fullscreen granted');
                  return v;
                });
              };
              const o = screen.orientation;
              if (!o) return;
              Object.defineProperty(o, 'lock', {
                configurable: true,
                value: lock ? async (kind) => {
                  window.asked.push('lock');
                  window.locked.push(kind);
                } : undefined,
              });
            };
            const game = await openGame(env, {
              viewport: VIEWPORTS.find((v) => v.name === 'a phone, upright').viewport,
              prepare: orientation, preparing: c.lock,
            });
            const { page } = game;
            await page.click('#fullscreen');
            await waitInPage(page, () => document.fullscreenElement !== null, null, 20000, 'no fullscreen');
            await waitInPage(page, (n) => window.locked.length === n, c.lock ? 1 : 0, 20000, 'the lock');
            assert.deepEqual(await page.evaluate(() => window.locked), c.lock ? ['landscape'] : []);
            assert.deepEqual(await page.evaluate(() => window.asked),
              ['fullscreen', 'fullscreen granted', ...(c.lock ? ['lock'] : [])], 'the lock before fullscreen');
            await turns(page, 3);
            assert.deepEqual(game.errors, []);
            await page.close();
          });
        }
      });
      return;
    }
    describe('a host\'s frame of 640 x 360', () => {
      // The bar's buttons, where they are and what they say.
      const buttons = (frame) => frame.$$eval('#bar button', (list) => list.filter((b) => b.checkVisibility())
        .map((b) => ({ id: b.id, box: JSON.stringify(b.getBoundingClientRect()), label: b.textContent })));

      it('the field takes 80 % of the height, the legend folds, the buttons stay put while recording', async () => {
        const game = await openGame(env, { host: hosted({ width: 640, height: 360 }) });
        const { frame } = game;
        const l = await layout(frame);
        assertFits(l);
        assert.deepEqual(l.view, { width: 640, height: 360 });
        assert.ok(l.height >= 0.8 * 360, `the canvas is ${l.width} x ${l.height}`);
        assert.equal(await frame.$eval('#legend', (e) => e.checkVisibility()), false, 'folded');
        await frame.click('#howto');
        assert.match(await frame.$eval('#legend', (e) => e.checkVisibility() && e.textContent), /^Click the blue/);
        await frame.click('#howto');

        const dotShown = () => frame.$eval('#record .dot', (e) => e.checkVisibility({ visibilityProperty: true }));
        assert.equal(await dotShown(), false, 'no dot before recording');
        const before = await buttons(frame);
        await frame.click('#record');
        const counting = () => /^Stop recording[1-9]\d* s$/.test(document.getElementById('record').textContent);
        await waitInPage(frame, counting, null, 20000, 'the Record button never showed a second recorded');
        const during = await buttons(frame);
        assert.notDeepEqual(during.map((b) => b.label), before.map((b) => b.label));
        assert.deepEqual(during.map((b) => [b.id, b.box]), before.map((b) => [b.id, b.box]), 'the buttons moved');
        assert.equal(await dotShown(), true, 'a dot while recording');
        await frame.click('#record');
        await waitInPage(frame, () => document.querySelectorAll('#captures li').length === 1, null, 30000,
          'the recording never reached the tray');
        assert.deepEqual(game.errors, []);
        await game.page.close();
      });

      it('three captures leave the field where it was, 80 % of the height, and the bar on one line', async () => {
        const game = await openGame(env, { host: hosted({ width: 640, height: 360 }) });
        const { frame } = game;
        const before = await canvasBox(frame);
        for (let i = 0; i < 3; i++) await captured(frame, () => frame.click('#screenshot'));
        assert.deepEqual(await canvasBox(frame), before, 'a capture moved the field');
        assert.ok(before.height >= 0.8 * 360, `the canvas is ${before.width} x ${before.height}`);
        const tops = await frame.$$eval('#bar > *', (list) => [...new Set(list.filter((e) => e.checkVisibility())
          .map((e) => e.getBoundingClientRect().top))]);
        assert.equal(tops.length, 1, `the bar's parts on lines at ${tops}`);
        await showTray(frame);
        assert.deepEqual(await frame.$$eval('#captures li', (l) => l.map((i) => i.checkVisibility())),
          [true, true, true], 'the tray shows the captures');
        assert.deepEqual(await canvasBox(frame), before, 'the opened tray moved the field');
        assert.deepEqual(game.errors, []);
        await game.page.close();
      });
    });

    describe('the legend', () => {
      const state = (page) => page.evaluate(() => ({
        howto: document.getElementById('howto').checkVisibility(),
        legend: document.getElementById('legend').checkVisibility(),
        oneLine: document.getElementById('bar').classList.contains('folded') ||
          document.getElementById('legend').scrollWidth <= document.getElementById('legend').clientWidth,
      }));
      const UNFOLDED = { howto: false, legend: true, oneLine: true };
      const FOLDED = { howto: true, legend: false, oneLine: true };
      const NARROW = { width: 900, height: 600, deviceScaleFactor: 1 };

      for (const viewport of [{ width: 1600, height: 900 }, { width: 1920, height: 960 }]) {
        it(`is unfolded on one line at ${viewport.width} x ${viewport.height}`, async () => {
          const game = await openGame(env, { viewport: { ...viewport, deviceScaleFactor: 1 } });
          assert.deepEqual(await state(game.page), UNFOLDED);
          await game.page.close();
        });
      }

      it('folds and unfolds as the window\'s width changes', async () => {
        const game = await openGame(env, { viewport: NARROW });
        const { page } = game;
        assert.deepEqual(await state(page), FOLDED, 'narrow at load');
        await page.setViewport({ width: 1600, height: 900, deviceScaleFactor: 1 });
        await waitInPage(page, () => document.getElementById('legend').checkVisibility(), null, 20000,
          'made wide, the legend stayed folded');
        assert.deepEqual(await state(page), UNFOLDED);
        await page.setViewport(NARROW);
        await waitInPage(page, () => document.getElementById('howto').checkVisibility(), null, 20000,
          'made narrow, the legend never folded');
        assert.deepEqual(await state(page), FOLDED);
        await page.close();
      });

      it('Escape closes an open How to play and the game goes on; the next one ends it', async () => {
        const game = await openGame(env, { viewport: NARROW });
        const { page } = game;
        await page.click('#howto');
        assert.equal(await page.$eval('#legend', (e) => e.checkVisibility()), true, 'How to play opened');
        await page.keyboard.press('Escape');
        await waitInPage(page, () => !document.getElementById('legend').checkVisibility() ||
          document.body.dataset.state !== 'running', null, 20000, 'Escape did nothing');
        assert.equal(await page.evaluate(() => document.body.dataset.state), 'running', 'Escape ended the game');
        await turns(page, 6);
        assert.equal(await page.$eval('#legend', (e) => e.checkVisibility()), false, 'Escape closed it');
        await page.keyboard.press('Escape');
        await waitInPage(page, () => document.body.dataset.state === 'ended', null, 20000,
          'the next Escape did not end the game');
        assert.deepEqual(game.errors, []);
        await page.close();
      });
    });

    describe('fullscreen', () => {
      it('shows the recording\'s dot and seconds and each capture\'s name inside what is fullscreen', async () => {
        const game = await openGame(env);
        const { page } = game;
        await page.click('#fullscreen');
        await waitInPage(page, () => document.fullscreenElement !== null, null, 20000, 'no fullscreen');
        const inside = (selector) => page.$eval(selector, (e) => ({
          inside: document.fullscreenElement?.contains(e) ?? false,
          shown: e.checkVisibility({ visibilityProperty: true }) && e.getBoundingClientRect().width > 0,
          text: e.textContent,
        }));
        await ctrlF12(page);
        await waitInPage(page, () => /^[1-9]\d* s$/.test(document.querySelector('#recording').textContent), null,
          20000, 'no second shown while recording');
        const { text, ...dot } = await inside('#recording .dot');
        assert.deepEqual(dot, { inside: true, shown: true }, 'the red dot');
        assert.match((await inside('#recording')).text, /^[1-9]\d* s$/);
        // Said for a while only: seen shown, inside, in the page's own time.
        const toast = (kind) => waitInPage(page, (k) => {
          const t = document.getElementById('toast');
          return new RegExp(`^Kept ${k}\\d{3}\\.`).test(t.textContent) && document.fullscreenElement?.contains(t) &&
            t.checkVisibility() && t.getBoundingClientRect().width > 0;
        }, kind, 30000, `no ${kind} said inside what is fullscreen`);
        await page.keyboard.press('F12');
        await toast('screenshot');
        await ctrlF12(page);
        await toast('screenrec');
        assert.equal((await inside('#recording')).shown, false, 'the indicator stays after the recording');
        assert.equal(await page.evaluate(() => document.fullscreenElement !== null), true, 'left fullscreen');
        assert.deepEqual(game.errors, []);
        await page.close();
      });


      it('the button fills the screen and the mapping stays exact; Escape leaves, a second one ends', async () => {
        const game = await openGame(env);
        const { page } = game;
        await page.click('#fullscreen');
        await waitInPage(page, () => document.fullscreenElement?.contains(document.getElementById('canvas')), null,
          20000, 'the canvas never went fullscreen');
        // Once the new size is laid out: what went fullscreen fills the screen.
        await waitInPage(page, () => {
          const r = document.fullscreenElement.getBoundingClientRect();
          return r.left === 0 && r.top === 0 && r.width === innerWidth && r.height === innerHeight;
        }, null, 20000, 'the fullscreen element never filled the screen');
        const l = await layout(page);
        assertFits(l);
        assert.ok(Math.abs(l.width - l.view.width) < 1 || Math.abs(l.height - l.view.height) < 1, JSON.stringify(l));
        await assertEdges(game);

        await page.keyboard.press('Escape');
        await waitInPage(page, () => document.fullscreenElement === null, null, 20000, 'Escape did not leave fullscreen');
        await turns(page, 6);
        assert.equal(await page.evaluate(() => document.body.dataset.state), 'running');
        await page.keyboard.press('Escape');
        await waitInPage(page, () => document.body.dataset.state === 'ended', null, 20000,
          'the second Escape did not end the game');
        assert.deepEqual(game.errors, []);
        await page.close();
      });
    });
  }, { touch });
}
