// The web back-end in each browser: keys by their place on the keyboard, held
// ones let go when the window loses the focus, its event queue keeps a press
// that a cursor move follows before the next processing, the page's Record button
// leaves Left Control as the keyboard has it, and a lost WebGL context comes
// back with the current picture.
'use strict';

const assert = require('node:assert/strict');
const { describe, it } = require('node:test');

const {
  eachBrowser, openGame, frames, lookUntil, turns, waitInPage, waitFor, watchRecording,
} = require('./browser');
const { START, BLOCK, REACH, blockAt, hits, frameFaults, scoreShown } = require('./picture');

const T = START.target;
const CENTRE = { x: T.x + BLOCK / 2, y: T.y + BLOCK / 2 };
const GROUND = { x: T.x + BLOCK + REACH + 10, y: T.y };
// The blocks moved: the trap, drawn over the target and so always whole, is
// away from its first place (the target may land under it).
const moved = (s) => {
  const at = blockAt(s.trap);
  return at !== null && (at.x !== START.trap.x || at.y !== START.trap.y);
};

// A capture's name as the log gives it.
const CAPTURE_IN_LOG = /screenshot\d{3}\.png|screenrec\d{3}\.gif/;

// The first capture named in the log from line `from` on, other than `old`.
function nextCaptureName(log, from, old) {
  return waitFor(() => log.slice(from).map((l) => l.match(CAPTURE_IN_LOG)?.[0]).find((n) => n && n !== old),
    { what: () => `no capture was named in the log: ${log.slice(from).join(' | ')}` });
}

// Left Control up or held on the keyboard while Record is clicked twice; the
// keyboard's F12 after it takes what that Control says.
const CONTROL_ROWS = [
  { keyboard: 'up', next: 'screenshot001.png' },
  { keyboard: 'held', next: 'screenrec001.gif' },
];

// A modifier held on the keyboard, the window's focus maybe lost meanwhile,
// then F12: a screenshot or a recording, by what the core was told of it.
const KEY_ROWS = [
  { hold: 'ControlLeft', blur: false, gives: 'recording' },
  { hold: 'ControlRight', blur: false, gives: 'screenshot' },
  { hold: 'ControlLeft', blur: true, gives: 'screenshot' },
];

// What F12 started from log line `from` on: a screenshot or a recording.
function whatF12Gave(page, log, from) {
  return waitFor(async () => {
    if (await page.evaluate(() => window.recordingNow)) return 'recording';
    return log.slice(from).some((l) => /Screenshot ready: /.test(l)) && 'screenshot';
  }, { what: () => `F12 gave nothing: ${log.slice(from).join(' | ')}` });
}

eachBrowser((env) => {
  describe('the keyboard', () => {
    for (const row of KEY_ROWS) {
      it(`${row.hold} held${row.blur ? ', the window\'s focus lost,' : ''} then F12: a ${row.gives}`, async () => {
        const game = await openGame(env);
        const { page, log } = game;
        await watchRecording(page);
        await page.keyboard.down(row.hold);
        await turns(page, 3);
        // The window's own blur: the key's release will not come to the page.
        if (row.blur) await page.evaluate(() => window.dispatchEvent(new FocusEvent('blur')));
        const from = log.length;
        await page.keyboard.press('F12');
        assert.equal(await whatF12Gave(page, log, from), row.gives, log.slice(from).join('\n'));
        if (row.gives === 'recording') {
          await page.keyboard.press('F12');
          await waitInPage(page, () => window.recordingNow === false, null, 20000, 'the recording never ended');
        }
        await page.keyboard.up(row.hold);
        assert.deepEqual(game.errors, []);
        await page.close();
      });
    }
  });

  describe('the page\'s Record button', () => {
    for (const row of CONTROL_ROWS) {
      it(`Left Control ${row.keyboard} on the keyboard: after Record, F12 gives ${row.next}`, async () => {
        const game = await openGame(env);
        const { page, log } = game;
        await watchRecording(page);
        const recording = (on) => waitInPage(page, (o) => window.recordingNow === o, on, 20000,
          on ? 'the recording never started' : 'the recording never ended');
        if (row.keyboard === 'held') await page.keyboard.down('Control');
        await page.click('#record');
        await recording(true);
        await turns(page, 10);
        await page.click('#record');
        await recording(false);
        const from = log.length;
        await page.keyboard.press('F12');
        assert.equal(await nextCaptureName(log, from, 'screenrec000.gif'), row.next, log.join('\n'));
        if (row.keyboard === 'held') {
          await recording(true);
          await page.keyboard.press('F12');
          await recording(false);
          await page.keyboard.up('Control');
        }
        assert.deepEqual(game.errors, []);
        await page.close();
      });
    }
  });

  describe('the event queue', () => {
    it('a press followed by a move before the next processing keeps its press', async () => {
      const game = await openGame(env);
      const { page } = game;
      assert.ok(!hits(T, GROUND.x, GROUND.y) && !hits(START.trap, GROUND.x, GROUND.y));
      const ground = (await game.toClient(GROUND.x, GROUND.y)).client;
      const target = (await game.toClient(CENTRE.x, CENTRE.y)).client;
      // Both in one task: the game cannot process between them. Pressed on
      // the ground and moved onto the target, the frame sees a press there.
      await page.evaluate((a, b) => {
        const send = (type, at, buttons) => window.Module.canvas.dispatchEvent(new PointerEvent(type, {
          pointerId: 1, pointerType: 'mouse', isPrimary: true, button: type === 'pointermove' ? -1 : 0,
          buttons, clientX: at.x, clientY: at.y, bubbles: true, cancelable: true,
        }));
        send('pointerdown', a, 1);
        send('pointermove', b, 1);
      }, ground, target);
      await lookUntil(page, moved);
      await page.evaluate((b) => window.Module.canvas.dispatchEvent(new PointerEvent('pointerup', {
        pointerId: 1, pointerType: 'mouse', isPrimary: true, button: 0, buttons: 0,
        clientX: b.x, clientY: b.y, bubbles: true, cancelable: true,
      })), target);
      assert.deepEqual(game.errors, []);
      await page.close();
    });
  });

  describe('a lost WebGL context', () => {
    it('lost, the target clicked, restored: the canvas shows the new score and places exactly', async () => {
      const game = await openGame(env);
      const { page, log } = game;
      await page.evaluate(() => {
        window.contextEvents = [];
        for (const type of ['webglcontextlost', 'webglcontextrestored']) {
          window.Module.canvas.addEventListener(type, () => window.contextEvents.push(type));
        }
        window.loseContext = window.Module.canvas.getContext('webgl2').getExtension('WEBGL_lose_context');
        window.loseContext.loseContext();
      });
      await waitInPage(page, () => window.contextEvents.includes('webglcontextlost'), null, 20000,
        'the context was never lost');
      await turns(page, 3);
      await game.press(CENTRE.x, CENTRE.y);
      await turns(page, 10);  // the loop turns on, and takes input, while lost
      const restore = () => page.evaluate(() => window.loseContext.restoreContext());
      const before = await page.evaluate(() => window.vossamirReader.presented);
      const [shot] = await frames(page, restore, (list) => list.length > 0);
      assert.ok(moved(shot), JSON.stringify(shot));
      // A target hit moves both blocks; when the trap's new place is under the
      // same press, the trap is hit too, resets the score and moves both again,
      // so no place shown tells: the score is 1, or 0 then.
      assert.deepEqual(frameFaults(shot, { score: scoreShown(shot) === 0 ? 0 : 1 }), []);
      // It was the current picture: nothing newer comes after it.
      await turns(page, 10);
      assert.equal(await page.evaluate(() => window.vossamirReader.presented), before + 1,
        'a newer picture followed the one presented on the restore');
      assert.ok((await page.evaluate(() => window.contextEvents)).includes('webglcontextrestored'));
      // The blocks shown are where the game has them: a press on the shown trap hits it.
      const at = blockAt(shot.trap);
      await game.press(at.x + BLOCK / 2, at.y + BLOCK / 2);
      await lookUntil(page, (s) => JSON.stringify(blockAt(s.trap)) !== JSON.stringify(at));
      assert.deepEqual(game.errors, []);
      assert.ok(log.some((l) => /^WARNING: DISPLAY: .*lost/.test(l)), log.join('\n'));
      await page.close();
    });
  });
});
