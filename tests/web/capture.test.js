// Captures in each browser: F12 and Left Control + F12 give downloads named
// as on the desktop, from one counter, with the canvas's own pixels.
'use strict';

const assert = require('node:assert/strict');
const { describe, it } = require('node:test');
const { GifReader } = require('omggif');
const { PNG } = require('pngjs');

const { eachBrowser, openGame, look, turns, download, logged } = require('./browser');
const { WIDTH, HEIGHT } = require('./picture');

async function ctrlF12(page) {
  await page.keyboard.down('Control');
  await page.keyboard.press('F12');
  await page.keyboard.up('Control');
}

// The two ways to capture: the game's keys, and the page's buttons for
// players without a keyboard.
const WAYS = [
  { name: 'the keys', shot: (page) => page.keyboard.press('F12'), record: ctrlF12 },
  { name: 'the page\'s buttons', shot: (page) => page.click('#screenshot'), record: (page) => page.click('#record') },
];
const recordLabel = (page) => page.$eval('#record', (e) => e.textContent);

function gifFrames(data) {
  const gif = new GifReader(new Uint8Array(data));
  const frames = [];
  for (let i = 0; i < gif.numFrames(); i++) frames.push(gif.frameInfo(i));
  return { gif, frames };
}

eachBrowser((env) => {
  describe('captures', () => {
    it('F12 downloads the canvas as screenshot000.png, the browser\'s own F12 prevented', async () => {
      const { page, errors } = await openGame(env);
      await page.evaluate(() => {
        window.f12Prevented = null;
        window.addEventListener('keydown', (e) => { if (e.key === 'F12') window.f12Prevented = e.defaultPrevented; });
      });
      const canvas = await look(page);
      const shot = await download(env, () => page.keyboard.press('F12'));
      assert.equal(shot.name, 'screenshot000.png');
      const png = PNG.sync.read(shot.data);
      assert.deepEqual([png.width, png.height], [WIDTH, HEIGHT]);
      assert.ok(Buffer.compare(png.data, canvas.rgba) === 0, 'the PNG holds the canvas\'s pixels exactly');
      assert.equal(await page.evaluate(() => window.f12Prevented), true);
      assert.deepEqual(errors, []);
      await page.close();
    });

    it('Left Control + F12 twice downloads a GIF at real speed, numbered after the screenshot', async () => {
      const { page, errors, log } = await openGame(env);
      const canvas = await look(page);
      assert.equal((await download(env, () => page.keyboard.press('F12'))).name, 'screenshot000.png');

      await ctrlF12(page);
      const started = Date.now();
      await turns(page, 150);
      const rec = await download(env, () => ctrlF12(page));
      const seconds = (Date.now() - started) / 1000;
      assert.equal(rec.name, 'screenrec001.gif');

      const { gif, frames } = gifFrames(rec.data);
      assert.deepEqual([gif.width, gif.height], [WIDTH, HEIGHT]);
      // The rate is the game's (capture.h); the GIF must play back at it.
      const delays = [...new Set(frames.map((f) => f.delay))];
      assert.equal(delays.length, 1, `every frame lasts as long: ${delays} cs`);
      const rate = 100 / delays[0];
      const perSecond = frames.length / seconds;
      assert.ok(perSecond > 0.6 * rate && perSecond < 1.2 * rate,
        `${frames.length} frames in ${seconds} s, ${delays[0]} cs each`);
      const first = new Uint8Array(WIDTH * HEIGHT * 4);
      gif.decodeAndBlitFrameRGBA(0, first);
      assert.ok(Buffer.compare(Buffer.from(first), canvas.rgba) === 0, 'the first frame is the canvas');
      await logged(log, /^INFO: CAPTURE: Recording saved: screenrec001\.gif \(a download\)$/, 'the recording\'s save');
      assert.deepEqual(errors, []);
      await page.close();
    });

    it('a recording running when the game ends is kept', async () => {
      const { page } = await openGame(env);
      await ctrlF12(page);
      await turns(page, 30);
      const rec = await download(env, () => page.keyboard.press('Escape'));
      assert.equal(rec.name, 'screenrec000.gif');
      assert.ok(gifFrames(rec.data).frames.length >= 1);
      await page.close();
    });
  });

  describe('the page\'s buttons', () => {
    for (const way of WAYS) {
      it(`${way.name}: a screenshot, then a recording, with the canvas's pixels and one counter`, async () => {
        const { page, errors } = await openGame(env);
        const canvas = await look(page);
        const shot = await download(env, () => way.shot(page));
        assert.equal(shot.name, 'screenshot000.png');
        assert.ok(Buffer.compare(PNG.sync.read(shot.data).data, canvas.rgba) === 0, 'the PNG is the canvas');
        assert.equal(await recordLabel(page), 'Record');
        await way.record(page);
        await page.waitForFunction((l) => document.getElementById('record').textContent === l,
          { timeout: 20000 }, 'Stop recording');
        await turns(page, 30);
        const rec = await download(env, () => way.record(page));
        assert.equal(rec.name, 'screenrec001.gif');
        const { gif } = gifFrames(rec.data);
        const first = new Uint8Array(WIDTH * HEIGHT * 4);
        gif.decodeAndBlitFrameRGBA(0, first);
        assert.ok(Buffer.compare(Buffer.from(first), canvas.rgba) === 0, 'the GIF starts with the canvas');
        assert.equal(await recordLabel(page), 'Record');
        assert.deepEqual(errors, []);
        await page.close();
      });
    }

    it('a key and a button count on from each other', async () => {
      const { page } = await openGame(env);
      const names = [];
      for (const way of [...WAYS, ...WAYS]) names.push((await download(env, () => way.shot(page))).name);
      assert.deepEqual(names, ['screenshot000.png', 'screenshot001.png', 'screenshot002.png', 'screenshot003.png']);
      await page.close();
    });
  });
});
