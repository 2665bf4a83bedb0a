// The game in each browser: the first frame, clicks and their hit windows,
// the page's title and legend, the end of the game with Escape, which keeps
// its last frame, and a new game in the same page.
'use strict';

const assert = require('node:assert/strict');
const { describe, it } = require('node:test');

const { PNG } = require('pngjs');

const {
  eachBrowser, openGame, look, lookUntil, frames, turns, waitInPage, captured, trayNames, ctrlF12,
} = require('./browser');
const {
  WIDTH, HEIGHT, COLORS, START, BLOCK, REACH, scoreShown, scoreAfterHit, blockAt, firstFrameFaults,
} = require('./picture');

const sameBox = (a, b) => JSON.stringify(a) === JSON.stringify(b);
const text = (page, selector) => page.$eval(selector, (e) => e.textContent);

// What the screen shows once the game has ended, where `frame` (a summary)
// had each block: the share of the block's pixels in its colour dimmed by
// the ending's veil, of those not under the notice's words or button (null
// where they cover it all). The trap is drawn over the target, so the
// target's share leaves the trap's box out; the score line is drawn over
// both, so both leave its boxes out.
async function dimmedOnScreen(page, frame) {
  const { box, veil, covers } = await page.evaluate(() => {
    const rect = (e) => JSON.parse(JSON.stringify(e.getBoundingClientRect()));
    return {
      box: rect(document.getElementById('canvas')),
      veil: Number(/[\d.]+(?=\)$)/.exec(getComputedStyle(document.getElementById('notice')).backgroundColor)[0]),
      covers: ['notice-text', 'again'].map((id) => rect(document.getElementById(id))),
    };
  });
  const clip = { x: box.x, y: box.y, width: box.width, height: box.height };
  const shot = PNG.sync.read(await page.screenshot({ clip }));
  const scale = box.width / WIDTH;  // CSS pixels a game pixel, one screenshot pixel a CSS pixel
  const margin = 4;                 // smoothing at edges, the words' shadow
  const covered = (x, y) => covers.some((r) => x > r.left - margin && x < r.right + margin &&
    y > r.top - margin && y < r.bottom + margin);
  const inside = (b, gx, gy) => gx >= b.x0 && gx <= b.x1 && gy >= b.y0 && gy <= b.y1;
  const m = margin / scale;
  const near = (b, gx, gy) => inside({ x0: b.x0 - m, y0: b.y0 - m, x1: b.x1 + m, y1: b.y1 + m }, gx, gy);
  const share = (name) => {
    const b = frame[name];
    const want = COLORS[name].map((v) => v * (1 - veil));
    let seen = 0, total = 0;
    for (let y = 0; y < shot.height; y++) {
      for (let x = 0; x < shot.width; x++) {
        const gx = x / scale, gy = y / scale;
        // Well inside the block, away from its smoothed edge.
        const core = { x0: b.x0 + margin / scale, y0: b.y0 + margin / scale, x1: b.x1 - margin / scale,
          y1: b.y1 - margin / scale };
        if (!inside(core, gx, gy) || covered(box.x + x, box.y + y)) continue;
        if (name === 'target' && inside(frame.trap, gx, gy)) continue;
        if (near(frame.label, gx, gy) || near(frame.number, gx, gy)) continue;  // the score's ink over it
        total++;
        const i = (y * shot.width + x) * 4;
        if (want.every((v, k) => Math.abs(shot.data[i + k] - v) <= 8)) seen++;
      }
    }
    return total < 20 ? null : seen / total;
  };
  return { target: share('target'), trap: share('trap') };
}

function assertDimmedBlocks(shown) {
  for (const name of ['target', 'trap']) {
    assert.ok(shown[name] === null || shown[name] > 0.9, `the ${name} shown, dimmed: ${JSON.stringify(shown)}`);
  }
  assert.ok(shown.target !== null || shown.trap !== null, 'the notice covers both blocks');
}

// Marks the page and its game before a new one: a reload would take the mark
// away. Held weakly, so that the old game can still be collected.
const markGame = (page) => page.evaluate(() => {
  window.beforeAgain = { game: new WeakRef(window.Module), presented: window.vossamirReader.presented };
});

// Until the page runs another game than the marked one, and it has turned and
// presented a frame: what the page shows, with a bound a busy machine keeps
// (the new game is an instance of the module compiled already, not a load).
async function newGameShown(page) {
  await waitInPage(page, () => document.body.dataset.state === 'running' && window.beforeAgain &&
    window.Module !== window.beforeAgain.game.deref() && window.Module.turns > 2 &&
    window.vossamirReader.presented > window.beforeAgain.presented, null, 60000,
  'no new game was shown in this page');
}

// A hit on the target from a score of 0, until the frame shows a score of 1.
// A target hit scores 0 when the trap's new place lies under the same press
// (1.2 % of hits): then the target is pressed again where it went.
async function scoreOne(game) {
  let shot = await look(game.page, { pixels: false });
  for (let hit = 0; scoreShown(shot) !== 1; hit++) {
    assert.ok(hit < 3, 'three target hits in a row were each reset by the trap');
    const trap = blockAt(shot.trap);
    await game.press(shot.target.x0, shot.target.y0);
    // The trap is drawn over the target, so it is always whole: it tells that the blocks moved.
    await lookUntil(game.page, (s) => blockAt(s.trap) && !sameBox(blockAt(s.trap), trap));
    await turns(game.page, 2);  // the hit's own frame still shows the old score
    shot = await look(game.page, { pixels: false });
  }
  return shot;
}

// A press and release with no wait between them.
async function quickClick(game, x, y) {
  await game.moveTo(x, y);
  await game.page.mouse.down();
  await game.page.mouse.up();
}

// Any pixel of the trap: every one lies in its hit window.
function trapPixel(shot) {
  const b = shot.trap;
  const [r, g, bl] = COLORS.trap;
  for (let y = b.y0; y <= b.y1; y++) {
    for (let x = b.x0; x <= b.x1; x++) {
      const i = (y * WIDTH + x) * 4;
      if (shot.rgba[i] === r && shot.rgba[i + 1] === g && shot.rgba[i + 2] === bl) return { x, y };
    }
  }
  throw new Error('no trap pixel on the canvas');
}

// The blocks take a hit from REACH pixels left of and above their first
// pixel down to their last; one more to the left or above misses.
const { target: T, trap: P } = START;
const last = BLOCK - 1;
const hitCases = [
  { at: [T.x - REACH, T.y - REACH], block: 'target', why: 'the window\'s top-left corner' },
  { at: [T.x + last, T.y + last], block: 'target', why: 'the block\'s last pixel' },
  { at: [P.x - REACH, P.y - REACH], block: 'trap', why: 'the window\'s top-left corner' },
  { at: [P.x + last, P.y + last], block: 'trap', why: 'the block\'s last pixel' },
];

// Which block a click hit, from the first frame with the trap moved (every
// hit moves it) and the one after. The target is drawn after its own check
// and before the trap's, so a trap hit leaves it where it started in that
// frame; a target hit scores 1, unless the trap's new place is under the same
// press and sets it back to 0, moving the target again.
function blockHit(hit, next) {
  const t = hit.target, s = START.target;
  const stayed = t.n > 0 && t.x0 >= s.x && t.y0 >= s.y && t.x1 <= s.x + last && t.y1 <= s.y + last;
  const block = stayed ? 'trap' : 'target';
  return { block, score: scoreShown(next), want: block === 'trap' ? 0 : scoreAfterHit(hit, next) };
}

const missCases = [
  { at: [T.x - REACH - 1, T.y], why: 'one left of the target\'s window' },
  { at: [T.x, T.y - REACH - 1], why: 'one above the target\'s window' },
  { at: [T.x + BLOCK, T.y], why: 'right of the target' },
  { at: [T.x, T.y + BLOCK], why: 'below the target' },
  { at: [P.x - REACH - 1, P.y], why: 'one left of the trap\'s window' },
  { at: [P.x + BLOCK, P.y], why: 'right of the trap' },
];

eachBrowser((env) => {
  describe('the first frame', () => {
    it('shows four colours, both blocks at their places and the score line', async () => {
      const game = await openGame(env);
      const shot = await look(game.page);
      assert.deepEqual(firstFrameFaults(shot), []);
      assert.ok(game.log.includes(`INFO: DISPLAY: Window opened, ${WIDTH} x ${HEIGHT}`), game.log.join('\n'));
      await game.page.close();
    });
  });

  describe('clicks', () => {
    it('a quick click on the target moves the blocks, and the next frame shows the score', async () => {
      const game = await openGame(env);
      const { page, errors } = game;
      const before = await look(page);
      const seen = await frames(page, () => quickClick(game, T.x + 10, T.y + 10), (list) => {
        const i = list.findIndex((f) => !sameBox(f.target, before.target));
        return i >= 0 && list.length > i + 1;
      });
      const i = seen.findIndex((f) => !sameBox(f.target, before.target));
      const [hit, next] = [seen[i], seen[i + 1]];
      assert.equal(scoreShown(hit), 0, 'the frame of the hit still shows the old score');
      assert.equal(scoreShown(next), scoreAfterHit(hit, next));
      assert.deepEqual(errors, []);
      await page.close();
    });

    it('a held click on the trap resets the score, once', async () => {
      const game = await openGame(env);
      const { page, errors } = game;
      let shot = await look(page);
      for (let hit = 0; scoreShown(shot) !== 1; hit++) {  // a target hit that also hits the trap scores 0
        assert.ok(hit < 3, 'three target hits in a row were each reset by the trap');
        const target = shot.target;
        await quickClick(game, target.x0 + BLOCK / 2, target.y0 + BLOCK / 2);
        shot = await lookUntil(page, (s) => !sameBox(s.target, target));
        await turns(page, 2);
        shot = await look(page);
      }
      const at = trapPixel(shot);
      await game.moveTo(at.x, at.y);
      await page.mouse.down();
      await turns(page, 3);
      const reset = await lookUntil(page, (s) => scoreShown(s) === 0);
      await turns(page, 10);
      const held = await look(page);
      await page.mouse.up();
      assert.ok(sameBox(held.target, reset.target) && sameBox(held.trap, reset.trap),
        'holding the button does not hit again');
      assert.deepEqual(errors, []);
      await page.close();
    });
  });

  describe('hit windows', () => {
    for (const c of hitCases) {
      it(`a click at (${c.at}) hits the ${c.block}: ${c.why}`, async () => {
        const game = await openGame(env);
        const { page } = game;
        const trapMoved = (f) => !sameBox(blockAt(f.trap), START.trap);
        // Waits for the frame after the hit's; never, if the click missed.
        const seen = await frames(page, () => quickClick(game, ...c.at), (list) => {
          const i = list.findIndex(trapMoved);
          return i >= 0 && list.length > i + 1;
        });
        const i = seen.findIndex(trapMoved);
        const got = blockHit(seen[i], seen[i + 1]);
        assert.equal(got.block, c.block, JSON.stringify(seen[i]));
        assert.equal(got.score, got.want, 'the score says which block was hit');
        await page.close();
      });
    }

    it('clicks just outside both windows change nothing', async () => {
      const game = await openGame(env);
      const { page } = game;
      for (const c of missCases) {
        await quickClick(game, ...c.at);
        await turns(page, 6);
        const shot = await look(page);
        assert.deepEqual(blockAt(shot.target), START.target, c.why);
        assert.deepEqual(blockAt(shot.trap), START.trap, c.why);
        assert.equal(scoreShown(shot), 0, c.why);
      }
      await page.close();
    });
  });

  describe('the page', () => {
    it('has the title, a legend, and the canvas with the game\'s pixels', async () => {
      const { page } = await openGame(env);
      assert.equal(await page.title(), 'Vossamir');
      assert.match(await text(page, '#legend'), /Esc.*F12.*Ctrl \+ F12/s);
      const size = await page.$eval('#canvas', (c) => [c.width, c.height]);
      assert.deepEqual(size, [WIDTH, HEIGHT]);
      await page.close();
    });
  });

  describe('the keyboard\'s way back', () => {
    const resumeShown = (page) => page.evaluate(() => document.getElementById('resume').checkVisibility());

    it('the window\'s blur says "Click to continue"; the click there gives the keys back and is no press',
      async () => {
        const game = await openGame(env);
        const { page, errors } = game;
        // A page's button takes the focus from the canvas: the keys are still the page's.
        await captured(page, () => page.click('#screenshot'));
        assert.equal(await resumeShown(page), false, 'shown for a page\'s button');
        await page.evaluate(() => {
          window.pressedField = false;
          document.getElementById('canvas').addEventListener('pointerdown', () => { window.pressedField = true; });
          window.dispatchEvent(new FocusEvent('blur'));
        });
        assert.equal(await resumeShown(page), true, 'not shown for the window\'s blur');
        assert.equal(await page.$eval('#resume', (e) => e.textContent), 'Click to continue');
        // On the target: it would score, were the click the game's.
        await game.press(START.target.x + 10, START.target.y + 10);
        await turns(page, 6);
        const after = await page.evaluate(() => ({
          shown: document.getElementById('resume').checkVisibility(),
          active: document.activeElement.id, pressed: window.pressedField,
        }));
        assert.deepEqual(after, { shown: false, active: 'canvas', pressed: false });
        const shot = await look(page, { pixels: false });
        assert.deepEqual([blockAt(shot.target), scoreShown(shot)], [START.target, 0], 'the click was a press');
        await captured(page, () => page.keyboard.press('F12'));
        // Once the game has ended, there is no game to come back to.
        await page.keyboard.press('Escape');
        await waitInPage(page, () => document.body.dataset.state === 'ended', null, 20000, 'the game never ended');
        await page.evaluate(() => window.dispatchEvent(new FocusEvent('blur')));
        assert.equal(await resumeShown(page), false, 'shown after the end');
        assert.deepEqual(errors, []);
        await page.close();
      });
  });

  describe('the end', () => {
    it('Escape ends the game: the field keeps its last frame, dimmed, and Enter plays again', async () => {
      const game = await openGame(env);
      const { page, errors, log } = game;
      // A hit first, so that the last frame is this game's own, not the start's.
      const shown = await scoreOne(game);
      await page.keyboard.press('Escape');
      await waitInPage(page, () => document.body.dataset.state === 'ended', null, 20000, 'Escape did not end the game');
      const end = await page.evaluate(() => {
        const box = (e) => JSON.stringify(e.getBoundingClientRect());
        const last = document.getElementById('last');
        const veil = getComputedStyle(document.getElementById('notice')).backgroundColor;
        return {
          kept: window.vossamirReader.of(last),
          over: last.checkVisibility() && box(last) === box(document.getElementById('canvas')),
          veil, text: document.getElementById('notice-text').textContent,
          again: document.getElementById('again').checkVisibility(),
          disabled: ['screenshot', 'record', 'fullscreen'].filter((id) => document.getElementById(id).disabled),
        };
      });
      assert.deepEqual(blockAt(end.kept.target), blockAt(shown.target), 'the last frame\'s target');
      assert.deepEqual(blockAt(end.kept.trap), blockAt(shown.trap), 'the last frame\'s trap');
      assert.equal(scoreShown(end.kept), 1);
      assert.ok(end.over, 'the kept frame lies over the canvas');
      assertDimmedBlocks(await dimmedOnScreen(page, end.kept));
      assert.match(end.veil, /^rgba\(0, 0, 0, 0\.\d+\)$/, 'dimmed, not hidden');
      assert.match(end.text, /^The game has ended\.$/);
      assert.ok(end.again);
      assert.deepEqual(end.disabled, ['screenshot', 'record', 'fullscreen']);
      assert.ok(log.includes('INFO: DISPLAY: Window closed'), log.join('\n'));
      assert.deepEqual(errors, []);
      await markGame(page);
      await page.keyboard.press('Enter');
      await newGameShown(page);
      assert.deepEqual(firstFrameFaults(await look(page)), [], 'the new game starts afresh');
      assert.deepEqual(errors, []);
      await page.close();
    });

    it('Play again starts a new game in the page: no reload, no dialog, the tray and its counter kept', async () => {
      const game = await openGame(env);
      const { page, errors } = game;
      const dialogs = [];
      page.on('dialog', (d) => {
        dialogs.push(d.type());
        d.dismiss();
      });
      assert.equal((await captured(page, () => page.keyboard.press('F12'))).name, 'screenshot000.png');
      // A recording running at the end is saved as the window closes; the
      // worker that saves it must not outlive the old game.
      await ctrlF12(page);
      await scoreOne(game);
      await page.keyboard.press('Escape');
      await waitInPage(page, () => document.body.dataset.state === 'ended' &&
        document.querySelectorAll('#captures li').length === 2, null, 30000, 'the game did not end with its recording');
      await markGame(page);
      await page.click('#again');
      await newGameShown(page);
      assert.deepEqual(firstFrameFaults(await look(page)), [], 'the new game starts afresh');
      const kept = await page.evaluate(() => ({
        notice: document.getElementById('notice').checkVisibility(),
        last: document.getElementById('last').checkVisibility(),
        enabled: ['screenshot', 'record', 'fullscreen'].filter((id) => !document.getElementById(id).disabled),
      }));
      assert.deepEqual(kept, { notice: false, last: false, enabled: ['screenshot', 'record', 'fullscreen'] });
      assert.deepEqual(await trayNames(page), ['screenrec001.gif', 'screenshot000.png']);
      assert.equal((await captured(page, () => page.keyboard.press('F12'))).name, 'screenshot002.png');
      await scoreOne(game);  // the new game takes clicks
      assert.deepEqual(dialogs, [], 'a dialog opened');
      assert.deepEqual(errors, []);
      if (env.kind.name === 'chromium') {
        // Nothing of the old game is left: listeners, context, worker, memory.
        const cdp = await page.createCDPSession();
        await cdp.send('HeapProfiler.collectGarbage');
        await cdp.detach();
        assert.equal(await page.evaluate(() => window.beforeAgain.game.deref() === undefined), true,
          'the old game\'s instance is still referenced');
      }
      await page.close();
    });

    it('Enter during play is the game\'s: it starts no new game', async () => {
      const game = await openGame(env);
      const { page, errors } = game;
      await scoreOne(game);
      await markGame(page);
      await page.keyboard.press('Enter');
      await turns(page, 10);
      const now = await page.evaluate(() => ({
        state: document.body.dataset.state,
        same: window.Module === window.beforeAgain.game.deref(),
      }));
      assert.deepEqual(now, { state: 'running', same: true });
      assert.equal(scoreShown(await look(page, { pixels: false })), 1, 'the game goes on');
      assert.deepEqual(errors, []);
      await page.close();
    });

    it('an error ends the game: fullscreen is left, and the field still shows the game under the ending', async () => {
      const game = await openGame(env);
      const { page } = game;
      await page.click('#fullscreen');
      await waitInPage(page, () => document.fullscreenElement !== null, null, 20000, 'never fullscreen');
      const before = await look(page, { pixels: false });
      // The loop's next turn throws: the game stops there, as on any fault of
      // its own, with the picture it showed.
      await page.evaluate(() => {
        Object.defineProperty(window.Module, 'turns', {
          get() { throw new Error('a fault put in by the test'); },
          set() { throw new Error('a fault put in by the test'); },
        });
      });
      await waitInPage(page, () => document.body.dataset.state === 'ended', null, 20000, 'the game never ended');
      const end = await page.evaluate(() => ({
        text: document.getElementById('notice-text').textContent,
        fullscreen: document.fullscreenElement !== null,
        disabled: ['screenshot', 'record', 'fullscreen'].filter((id) => document.getElementById(id).disabled),
      }));
      assert.match(end.text, /^The game has stopped: .*a fault put in by the test/);
      assert.equal(end.fullscreen, false);
      assert.deepEqual(end.disabled, ['screenshot', 'record', 'fullscreen']);
      assertDimmedBlocks(await dimmedOnScreen(page, before));
      await page.close();
    });
  });
});
