// The game in headless chromium: the first frame, clicks and their hit
// windows, and the end of the game with Escape.
'use strict';

const assert = require('node:assert/strict');
const { describe, it } = require('node:test');

const { useGame, openGame, look, lookUntil, frames, turns } = require('./browser');
const { COLORS, scoreShown, blockAt } = require('./picture');

const START = { target: { x: 650, y: 300 }, trap: { x: 400, y: 400 } };

const env = useGame();

const sameBox = (a, b) => JSON.stringify(a) === JSON.stringify(b);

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
      const i = (y * 1280 + x) * 4;
      if (shot.rgba[i] === r && shot.rgba[i + 1] === g && shot.rgba[i + 2] === bl) return { x, y };
    }
  }
  throw new Error('no trap pixel on the canvas');
}

describe('the first frame', () => {
  it('shows four colours, both blocks at their places and the score line', async () => {
    const game = await openGame(env.browser, env.server.url);
    const shot = await look(game.page);
    assert.deepEqual(shot.colors.map(String).sort(),
      [[0, 0, 0, 255], [0, 121, 241, 255], [230, 41, 55, 255], [245, 245, 245, 255]].map(String).sort());
    assert.deepEqual(blockAt(shot.target), START.target);
    assert.equal(shot.target.n, 2500);
    assert.deepEqual(blockAt(shot.trap), START.trap);
    assert.equal(shot.trap.n, 2500);
    // "Score =" inks columns 540 to 695, "0" 710 to 729, all within the 40-pixel cell from row 50.
    assert.deepEqual([shot.label.x0, shot.label.x1], [540, 695]);
    assert.deepEqual([shot.number.x0, shot.number.x1], [710, 729]);
    for (const b of [shot.label, shot.number]) assert.ok(b.y0 >= 50 && b.y1 <= 89, JSON.stringify(b));
    assert.ok(game.log.includes('INFO: DISPLAY: Window opened, 1280 x 720'), game.log.join('\n'));
    await game.page.close();
  });
});

describe('clicks', () => {
  it('a quick click on the target moves the blocks, and the next frame shows the score', async () => {
    const game = await openGame(env.browser, env.server.url);
    const { page, errors } = game;
    const before = await look(page);
    const seen = await frames(page, () => quickClick(game, 660, 310), (list) => {
      const i = list.findIndex((f) => !sameBox(f.target, before.target));
      return i >= 0 && list.length > i + 1;
    });
    const i = seen.findIndex((f) => !sameBox(f.target, before.target));
    const [hit, next] = [seen[i], seen[i + 1]];
    assert.equal(scoreShown(hit), 0, 'the frame of the hit still shows the old score');
    // The same press may hit the trap at its new place: then the target moves again and the score is 0.
    const trapHitToo = !sameBox(next.target, hit.target);
    assert.equal(scoreShown(next), trapHitToo ? 0 : 1);
    assert.deepEqual(errors, []);
    await page.close();
  });

  it('a held click on the trap resets the score, once', async () => {
    const game = await openGame(env.browser, env.server.url);
    const { page, errors } = game;
    let shot = await look(page);
    while (scoreShown(shot) !== 1) {  // a target hit that also hits the trap scores 0
      const target = shot.target;
      await quickClick(game, target.x0 + 25, target.y0 + 25);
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
  // The target at (650, 300) and the trap at (400, 400) take a hit 49 pixels
  // left of and above their first pixel, and down to their last.
  const hits = [
    { at: [601, 251], block: 'target', why: 'the window\'s top-left corner' },
    { at: [699, 349], block: 'target', why: 'the block\'s last pixel' },
    { at: [351, 351], block: 'trap', why: 'the window\'s top-left corner' },
    { at: [449, 449], block: 'trap', why: 'the block\'s last pixel' },
  ];
  const misses = [
    { at: [600, 300], why: 'one left of the target\'s window' },
    { at: [650, 250], why: 'one above the target\'s window' },
    { at: [700, 300], why: 'right of the target' },
    { at: [650, 350], why: 'below the target' },
    { at: [350, 400], why: 'one left of the trap\'s window' },
    { at: [450, 400], why: 'right of the trap' },
  ];

  for (const c of hits) {
    it(`a click at (${c.at}) hits the ${c.block}: ${c.why}`, async () => {
      const game = await openGame(env.browser, env.server.url);
      const { page } = game;
      await quickClick(game, ...c.at);
      // Waits until a block has left its first place; never, if the click missed.
      await lookUntil(page, (s) => !sameBox(blockAt(s.target), START.target) ||
        !sameBox(blockAt(s.trap), START.trap));
      await page.close();
    });
  }

  it('clicks just outside both windows change nothing', async () => {
    const game = await openGame(env.browser, env.server.url);
    const { page } = game;
    for (const c of misses) {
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
  it('without WebGL 2 says what is missing and starts no game', async () => {
    const page = await env.browser.context.newPage();
    const requests = [];
    page.on('request', (r) => requests.push(new URL(r.url()).pathname));
    await page.addInitScript(() => {
      const real = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
        return kind === 'webgl2' ? null : real.call(this, kind, ...rest);
      };
    });
    await page.goto(env.server.url);
    assert.equal(await page.evaluate(() => document.body.dataset.state), 'no-webgl2');
    assert.match(await page.textContent('#status'), /WebGL 2/);
    assert.ok(!requests.includes('/vossamir.js'), requests.join(' '));
    await page.close();
  });

  it('has the title, a legend, and the canvas at one CSS pixel per pixel', async () => {
    const { page } = await openGame(env.browser, env.server.url);
    assert.equal(await page.title(), 'Vossamir');
    assert.match(await page.textContent('#legend'), /Esc.*F12.*Ctrl \+ F12/s);
    const size = await page.evaluate(() => {
      const c = document.getElementById('canvas');
      const r = c.getBoundingClientRect();
      return [c.width, c.height, r.width, r.height];
    });
    assert.deepEqual(size, [1280, 720, 1280, 720]);
    await page.close();
  });
});

describe('the end', () => {
  it('Escape ends the game: the page says so, and another starts on request', async () => {
    const { page, errors, log } = await openGame(env.browser, env.server.url);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => document.body.dataset.state === 'ended', null, { timeout: 20000 });
    assert.match(await page.textContent('#status'), /The game has ended\./);
    assert.equal(await page.isVisible('#again'), true);
    assert.ok(log.includes('INFO: DISPLAY: Window closed'), log.join('\n'));
    assert.deepEqual(errors, []);
    await page.click('#again');
    await page.waitForFunction(() => document.body.dataset.state === 'running' && window.Module.turns > 2,
      null, { timeout: 60000 });
    await page.close();
  });
});
