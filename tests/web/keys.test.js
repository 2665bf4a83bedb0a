// Real key presses and clicks through the X server, as a player's: each
// browser a window of its own on the suite's Xvfb under openbox, the input
// from xdotool. Captures stay on the page, so no download panel takes the
// keyboard from the game: F12 three times gives three captures, F12 held
// gives one, and the browser's own tools never open. In a long host page on
// another origin, the keys that scroll and the mouse's back button are the
// game's, and the host's page stays where it was. Where a download panel
// does take the keyboard (firefox's, on Download), the field says so, and a
// click on it gives the keys back.
'use strict';

const assert = require('node:assert/strict');
const { execFile } = require('node:child_process');
const path = require('node:path');
const { after, before, describe, it } = require('node:test');
const { promisify } = require('node:util');

const { watchHanded } = require('./boundary');
const { eachBrowser, openGame, trayNames, turns, waitFor, waitInPage, look } = require('./browser');
const { START, BLOCK, WIDTH, HEIGHT, blockAt, scoreShown } = require('./picture');
const { serve } = require('./server');

const run = promisify(execFile);

// xdotool on the browser's display; its output, or null where it found nothing.
async function xdotool(env, ...args) {
  try {
    const { stdout } = await run('xdotool', args, { env: { ...process.env, DISPLAY: env.browser.display } });
    return stdout.trim();
  } catch (e) {
    if (e.code === 1 && args[0] === 'search') return null;
    throw e;
  }
}

// The screen point at the share (fx, fy) of the box of `selector`, in the
// page or in the host's one frame: firefox says where its page's top left
// is; otherwise the browser's bar is taken to be above it.
async function screenPoint(page, frame, selector, fx, fy) {
  const origin = await page.evaluate((framed) => {
    const side = (outerWidth - innerWidth) / 2;
    const at = framed ? document.querySelector('iframe').getBoundingClientRect() : { left: 0, top: 0 };
    return {
      left: (window.mozInnerScreenX ?? screenX + side) + at.left,
      top: (window.mozInnerScreenY ?? screenY + outerHeight - innerHeight - side) + at.top,
    };
  }, frame !== page);
  const r = await frame.$eval(selector, (e) => {
    const box = e.getBoundingClientRect();
    return { left: box.left, top: box.top, width: box.width, height: box.height };
  });
  return { x: Math.round(origin.left + r.left + r.width * fx), y: Math.round(origin.top + r.top + r.height * fy) };
}

// A real click at the share (fx, fy) of the box of `selector`, with the X server's pointer.
async function clickOn(env, page, selector, fx, fy, frame = page) {
  const at = await screenPoint(page, frame, selector, fx, fy);
  await xdotool(env, 'mousemove', String(at.x), String(at.y));
  await xdotool(env, 'click', '1');
}

// The field clicked left of the blocks, once the page saw the press. The
// pointer goes there first, a pixel to and fro, until the field sees it:
// chromium sends the pointer into a frame of another site only once it knows
// where that frame lies, and till then to the host's page (on the IFRAME).
async function clickField(env, page, frame = page) {
  await frame.evaluate(() => {
    window.onField = { moved: false, pressed: false };
    const canvas = document.getElementById('canvas');
    canvas.addEventListener('pointermove', (e) => { window.onField.moved ||= e.isTrusted; });
    canvas.addEventListener('pointerdown', (e) => { window.onField.pressed ||= e.isTrusted; });
  });
  const at = await screenPoint(page, frame, '#canvas', 0.1, 0.8);
  let moves = 0;
  await waitFor(async () => {
    await xdotool(env, 'mousemove', String(at.x + (moves++ % 2)), String(at.y));
    return frame.evaluate(() => window.onField.moved);
  }, { what: () => `the pointer never reached the field (${moves} moves)` });
  await xdotool(env, 'click', '1');
  await waitInPage(frame, () => window.onField.pressed, null, 20000, 'the click never reached the field');
}

// What would show the browser's tools had opened: the page's size, its focus.
const state = (page) => page.evaluate(() => ({
  size: [innerWidth, innerHeight], focused: document.hasFocus(), active: document.activeElement.id,
}));
const TOOLS = 'DevTools|Developer Tools|Toolbox';

// The long host page (tall.html), from its own server, by another name
// (localhost): another site than the game's, as a game host is. (Chromium
// passes a frame's unkept scrolling keys on to a host of another site only.)
const host = {};
before(async () => Object.assign(host, await serve(__dirname, { extra: { 'tall.html': path.join(__dirname, 'tall.html') } })));
after(() => host.close());

// The game in the long host page, turning; the host's scroll and going back are watched.
async function openInTallHost(env) {
  const game = await openGame(env, {
    viewport: null,
    url: `${host.url.replace('127.0.0.1', 'localhost')}tall.html?src=${encodeURIComponent(`${env.server.url}index.html`)}`,
    host: {
      path: '',
      frame: (page) => page.waitForFrame((f) => f.url().split('?')[0].endsWith('/index.html'), { timeout: 60000 }),
    },
  });
  await game.page.evaluate(() => {
    window.scrolled = false;
    window.wentBack = false;
    addEventListener('scroll', () => { window.scrolled = true; });
    addEventListener('popstate', () => { window.wentBack = true; });
  });
  await watchHanded(game.frame);
  return game;
}

// The core's codes the page hands on, as the tests' keys name them.
const SPACE = 32;
const DOWN = 264;
const PAGE_DOWN = 267;
const END = 269;
const BACK_BUTTON = 3;

eachBrowser((env) => {
  describe('the keyboard stays with the game', () => {
    it('after a click on the field, F12 three times gives three captures, and never the browser\'s tools',
      async () => {
        const game = await openGame(env, { viewport: null });
        const { page } = game;
        await clickField(env, page);
        const before = await state(page);
        assert.deepEqual(before, { ...before, focused: true, active: 'canvas' });

        for (let n = 1; n <= 3; n++) {
          await xdotool(env, 'key', 'F12');
          await waitInPage(page, (k) => document.querySelectorAll('#captures li').length >= k, n, 30000,
            `F12 number ${n} gave no capture`);
        }
        assert.deepEqual(await trayNames(page), ['screenshot002.png', 'screenshot001.png', 'screenshot000.png']);
        assert.deepEqual(await state(page), before, 'the page kept its size and the keyboard');
        assert.equal(await xdotool(env, 'search', '--name', TOOLS), null, 'a window of the browser\'s tools');
        assert.deepEqual(game.errors, []);
        await page.close();
      });

    // Wherever the focus is on the page, F12 is the game's.
    for (const on of ['the field', 'the Screenshot button']) {
      it(`F12 held down on ${on}, repeating, gives one screenshot and never the browser's tools`, async () => {
        const game = await openGame(env, { viewport: null });
        const { page } = game;
        await clickField(env, page);
        if (on !== 'the field') await page.focus('#screenshot');
        const before = await state(page);
        await page.evaluate(() => {
          window.repeats = 0;
          addEventListener('keydown', (e) => { if (e.code === 'F12' && e.repeat) window.repeats++; });
        });
        await xdotool(env, 'keydown', 'F12');
        try {
          // The X server repeats a held key, as for a player.
          await waitInPage(page, () => window.repeats >= 5, null, 20000, 'F12 held never repeated');
        } finally {
          await xdotool(env, 'keyup', 'F12');
        }
        await waitInPage(page, () => document.querySelectorAll('#captures li').length >= 1, null, 30000,
          'F12 held gave no capture');
        await turns(page, 10);
        assert.deepEqual(await trayNames(page), ['screenshot000.png']);
        assert.deepEqual(await state(page), before, 'the page kept its size and the keyboard');
        assert.equal(await xdotool(env, 'search', '--name', TOOLS), null, 'a window of the browser\'s tools');
        assert.deepEqual(game.errors, []);
        await page.close();
      });
    }

    // Firefox opens its Downloads panel on a download, which takes the keyboard.
    it('Download takes the keyboard: the field says so, a click on it gives the keys back without scoring, and F12 captures',
      { skip: env.kind.name !== 'firefox' && 'only firefox\'s download panel takes the keyboard' }, async () => {
        const game = await openGame(env, { viewport: null });
        const { page } = game;
        await clickField(env, page);
        await xdotool(env, 'key', 'F12');
        await waitInPage(page, () => document.querySelectorAll('#captures li').length === 1, null, 30000,
          'F12 gave no capture');
        await page.evaluate(() => {
          window.fieldPresses = 0;
          document.getElementById('canvas').addEventListener('pointerdown', (e) => {
            if (e.isTrusted) window.fieldPresses++;
          });
        });
        await clickOn(env, page, '#captures li .actions button', 0.5, 0.5);
        await waitInPage(page, () => !document.hasFocus(), null, 20000, 'the Downloads panel never took the keyboard');
        await waitInPage(page, () => document.getElementById('resume').checkVisibility(), null, 2000,
          'the field did not say the keyboard had gone');
        assert.equal(await page.$eval('#resume', (e) => e.textContent), 'Click to continue');
        // On the target, which a press of the game's would move.
        await clickOn(env, page, '#canvas', (START.target.x + BLOCK / 2) / WIDTH, (START.target.y + BLOCK / 2) / HEIGHT);
        await waitInPage(page, () => document.hasFocus() && document.activeElement.id === 'canvas' &&
          !document.getElementById('resume').checkVisibility(), null, 20000, 'the click did not give the keys back');
        await xdotool(env, 'key', 'F12');
        await waitInPage(page, () => document.querySelectorAll('#captures li').length === 2, null, 30000,
          'F12 after the way back gave no capture');
        const shot = await look(page, { pixels: false });
        assert.deepEqual([blockAt(shot.target), scoreShown(shot)], [START.target, 0], 'the click was a press');
        assert.equal(await page.evaluate(() => window.fieldPresses), 0, 'the field saw the click');
        assert.equal(await xdotool(env, 'search', '--name', TOOLS), null, 'a window of the browser\'s tools');
        assert.deepEqual(game.errors, []);
        await page.close();
      });
  });

  describe('a long host page on another origin stays where it is', () => {
    it('Space, ArrowDown, PageDown and End on the canvas leave its scroll at 0', async () => {
      const game = await openInTallHost(env);
      const { page, frame } = game;
      await clickField(env, page, frame);
      // One at a time, as a player presses them: each handed to the game, then
      // long enough for the scroll it would start (chromium passes a frame's
      // scroll on to its host late, after several of the game's frames).
      const moved = [];
      for (const [key, code] of [['space', SPACE], ['Down', DOWN], ['Next', PAGE_DOWN], ['End', END]]) {
        await frame.evaluate(() => { window.handed = []; });
        await xdotool(env, 'key', key);
        await waitInPage(frame, (k) => window.handed.some(([what, c, down]) => what === 'key' && c === k && !down), code,
          20000, `${key} never reached the game`);
        await turns(frame, 30);
        if (await page.evaluate(() => window.scrolled || scrollY !== 0)) moved.push(key);
      }
      assert.deepEqual(moved, [], 'the keys that moved the host\'s page');
      assert.equal(await frame.evaluate(() => scrollY), 0, 'the game\'s own page scrolled');
      assert.equal(await page.evaluate(() => scrollY), 0);
      assert.deepEqual(game.errors, []);
      await page.close();
    });

    // Firefox on Linux goes back at the button's press and tells the page nothing of it.
    it('the back button on the canvas is the game\'s button 3, and the tab stays on the game',
      { skip: env.kind.name === 'firefox' && 'firefox on Linux gives the side buttons to no page' }, async () => {
        const game = await openInTallHost(env);
        const { page, frame } = game;
        // Where the back button would go. (Not in the scroll test: after it,
        // chromium passes no scroll of the frame's on to the host.)
        await page.evaluate(() => history.pushState(null, '', '#game'));
        await clickField(env, page, frame);
        await xdotool(env, 'click', '8');
        await waitInPage(frame, (b) => window.handed.filter(([what, code]) => what === 'button' && code === b).length >= 2,
          BACK_BUTTON, 20000, 'the back button never reached the game');
        assert.deepEqual(await frame.evaluate((b) => window.handed.filter(([what, code]) => what === 'button' && code === b),
          BACK_BUTTON), [['button', BACK_BUTTON, 1], ['button', BACK_BUTTON, 0]]);
        await turns(frame, 10);  // the game still turns: nothing went back
        assert.deepEqual(await page.evaluate(() => ({ hash: location.hash, wentBack: window.wentBack })),
          { hash: '#game', wentBack: false });
        assert.deepEqual(game.errors, []);
        await page.close();
      });
  });
}, { desktop: true });
