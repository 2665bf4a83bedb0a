// Touch in each browser, on a turned phone: a held touch is a held button, a
// tap presses once at its own place, and a double tap does not zoom.
'use strict';

const assert = require('node:assert/strict');
const { describe, it } = require('node:test');

const { eachBrowser, openGame, look, frames, turns } = require('./browser');
const { START, BLOCK, REACH, scoreShown, scoreAfterHit, sameExtent, blockAt, hits } = require('./picture');

const PHONE = { width: 844, height: 390, deviceScaleFactor: 3, hasTouch: true, isMobile: true, isLandscape: true };
const sameBox = (a, b) => JSON.stringify(a) === JSON.stringify(b);
const T = START.target;
// A place of the ground, out of both blocks' windows.
const GROUND = { x: T.x + BLOCK + REACH + 10, y: T.y };

// The frame in which the target left its first place, and the one after it.
function firstMove(list) {
  const i = list.findIndex((f) => !sameBox(blockAt(f.target), T));
  return i >= 0 && list.length > i + 1 ? [list[i], list[i + 1]] : null;
}

eachBrowser((env) => {
  describe('touch', () => {
    it('a touch held on the target scores while it is held', async () => {
      const game = await openGame(env, { viewport: PHONE });
      const { page } = game;
      assert.ok(!hits(START.trap, GROUND.x, GROUND.y) && !hits(T, GROUND.x, GROUND.y));
      const at = await game.toClient(T.x + BLOCK / 2, T.y + BLOCK / 2);
      let finger;
      const seen = await frames(page, async () => {
        finger = await page.touchscreen.touchStart(at.client.x, at.client.y);
      }, firstMove);
      await turns(page, 3);
      const [hit, next] = firstMove(seen);
      assert.equal(scoreShown(next), scoreAfterHit(hit, next), 'the frame after the hit, finger still down');
      await finger.end();
      assert.deepEqual(game.errors, []);
      await page.close();
    });

    it('a tap on the ground, then one on the target, scores exactly 1', async () => {
      const game = await openGame(env, { viewport: PHONE });
      const { page } = game;
      const ground = await game.press(GROUND.x, GROUND.y);
      assert.ok(!hits(START.trap, ground.x, ground.y) && !hits(T, ground.x, ground.y), JSON.stringify(ground));
      await turns(page, 6);
      assert.deepEqual(blockAt((await look(page, { pixels: false })).target), T, 'the tap on the ground hit');
      const seen = await frames(page, () => game.press(T.x + BLOCK / 2, T.y + BLOCK / 2), firstMove);
      await turns(page, 10);
      const [hit, next] = firstMove(seen);
      const want = scoreAfterHit(hit, next);
      const now = await look(page, { pixels: false });
      assert.equal(scoreShown(now), want);
      if (want === 1) assert.ok(sameExtent(now.target, hit.target), 'the target moved once');
      assert.deepEqual(game.errors, []);
      await page.close();
    });

    it('a double tap on the play area does not zoom the page', async () => {
      const game = await openGame(env, { viewport: PHONE });
      const { page } = game;
      const scale = () => page.evaluate(() => visualViewport.scale);
      assert.equal(await scale(), 1, 'laid out at the phone\'s own width');
      const at = await game.toClient(GROUND.x, GROUND.y);
      await page.touchscreen.tap(at.client.x, at.client.y);
      await page.touchscreen.tap(at.client.x, at.client.y);
      await turns(page, 30);
      assert.equal(await scale(), 1, 'after the double tap');
      await page.close();
    });
  });
}, { touch: true });
