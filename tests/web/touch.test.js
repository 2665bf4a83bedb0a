// Touch in each browser, on a turned phone: a held touch is a held button, a
// tap presses once at its own place, a touch the browser cancels lets go, a
// second finger never takes the press from the first, and a double tap does
// not zoom.
'use strict';

const assert = require('node:assert/strict');
const { describe, it } = require('node:test');

const { eachBrowser, openGame, look, lookUntil, frames, turns } = require('./browser');
const { START, BLOCK, REACH, scoreShown, scoreAfterHit, firstMove, sameExtent, blockAt, hits } = require('./picture');

const PHONE = { width: 844, height: 390, deviceScaleFactor: 3, hasTouch: true, isMobile: true, isLandscape: true };
const sameBox = (a, b) => JSON.stringify(a) === JSON.stringify(b);
const T = START.target;
// A place of the ground, out of both blocks' windows.
const GROUND = { x: T.x + BLOCK + REACH + 10, y: T.y };

// A press hit: the blocks moved. The trap is drawn over the target, so it
// always shows whole; the target may land under it.
const blocksMoved = (s) => {
  const at = blockAt(s.trap);
  return at !== null && !sameBox(at, START.trap);
};

// The pointer events that reach the canvas, kept in the page as they arrive.
function watchPointers(page) {
  return page.evaluate(() => {
    window.pointerSeen = [];
    for (const type of ['pointerdown', 'pointerup', 'pointercancel']) {
      window.Module.canvas.addEventListener(type, (e) => window.pointerSeen.push(`${e.type} ${e.pointerId}`));
    }
  });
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

    it('a touch the browser cancels lets go: the next tap is a press of its own', async () => {
      const game = await openGame(env, { viewport: PHONE });
      const { page } = game;
      const ground = await game.toClient(GROUND.x, GROUND.y);
      // A system gesture takes the touch over: the browser cancels it, with no
      // pointerup. No driver can make a browser do that, so the page gets the
      // events a browser sends then.
      const send = (type) => page.evaluate((t, at) => window.Module.canvas.dispatchEvent(new PointerEvent(t, {
        pointerId: 900, pointerType: 'touch', isPrimary: true, button: 0, buttons: t === 'pointerdown' ? 1 : 0,
        clientX: at.x, clientY: at.y, bubbles: true, cancelable: true,
      })), type, ground.client);
      await send('pointerdown');
      await turns(page, 3);
      await send('pointercancel');
      await turns(page, 3);
      assert.deepEqual(blockAt((await look(page, { pixels: false })).target), T, 'the touch on the ground hit');
      await game.press(T.x + BLOCK / 2, T.y + BLOCK / 2);
      await lookUntil(page, blocksMoved, 10000).catch(() => assert.fail('the tap after the cancelled touch hit nothing'));
      assert.deepEqual(game.errors, []);
      await page.close();
    });

    it('a second finger does not take the press: the first owns it until it lifts', async () => {
      const game = await openGame(env, { viewport: PHONE });
      const { page } = game;
      await watchPointers(page);
      const ground = (await game.toClient(GROUND.x, GROUND.y)).client;
      const target = (await game.toClient(T.x + BLOCK / 2, T.y + BLOCK / 2)).client;
      const first = await page.touchscreen.touchStart(ground.x, ground.y);
      await turns(page, 3);
      // Each of two more fingers lands on the target, moves on it and lifts, while the first stays down.
      for (let i = 0; i < 2; i++) {
        const other = await page.touchscreen.touchStart(target.x, target.y);
        await turns(page, 3);
        await other.move(target.x + 5, target.y + 5);
        await turns(page, 2);
        await other.end();
        await turns(page, 3);
      }
      await turns(page, 3);
      const seen = await page.evaluate(() => window.pointerSeen);
      const downs = seen.filter((e) => e.startsWith('pointerdown')).map((e) => e.split(' ')[1]);
      assert.equal(new Set(downs).size, 3, `three fingers, each its own pointer, reached the canvas: ${seen}`);
      assert.ok(!seen.some((e) => e === `pointerup ${downs[0]}` || e === `pointercancel ${downs[0]}`),
        `the first finger stayed down: ${seen}`);
      assert.deepEqual(blockAt((await look(page, { pixels: false })).target), T, 'a second finger pressed');
      await first.end();
      await turns(page, 3);
      assert.deepEqual(blockAt((await look(page, { pixels: false })).target), T, 'the first finger\'s lift pressed');
      // Lifted, the first finger leaves the press to the next tap.
      await game.press(T.x + BLOCK / 2, T.y + BLOCK / 2);
      await lookUntil(page, blocksMoved, 10000).catch(() => assert.fail('the tap after both fingers lifted hit nothing'));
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
