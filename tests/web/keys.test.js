// Real key presses through the X server, as a player's: each browser a window
// of its own on the suite's Xvfb under openbox, the click and the keys from
// xdotool. Captures stay on the page, so no download panel takes the
// keyboard from the game: F12 three times gives three captures, and the
// browser's own tools never open.
'use strict';

const assert = require('node:assert/strict');
const { execFile } = require('node:child_process');
const { describe, it } = require('node:test');
const { promisify } = require('node:util');

const { eachBrowser, openGame, trayNames, waitInPage } = require('./browser');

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

// The screen point over the canvas, left of the blocks: firefox says where
// its page's top left is; otherwise the browser's bar is taken to be above it.
function screenPoint(page) {
  return page.evaluate(() => {
    const r = document.getElementById('canvas').getBoundingClientRect();
    const side = (outerWidth - innerWidth) / 2;
    const left = window.mozInnerScreenX ?? screenX + side;
    const top = window.mozInnerScreenY ?? screenY + outerHeight - innerHeight - side;
    return { x: Math.round(left + r.left + r.width * 0.1), y: Math.round(top + r.top + r.height * 0.8) };
  });
}

// What would show the browser's tools had opened: the page's size, its focus.
const state = (page) => page.evaluate(() => ({
  size: [innerWidth, innerHeight], focused: document.hasFocus(), active: document.activeElement.id,
}));

eachBrowser((env) => {
  describe('the keyboard stays with the game', () => {
    it('after a click on the field, F12 three times gives three captures, and never the browser\'s tools',
      async () => {
        const game = await openGame(env, { viewport: null });
        const { page } = game;
        await page.evaluate(() => {
          window.pressedField = false;
          document.getElementById('canvas').addEventListener('pointerdown', (e) => {
            window.pressedField ||= e.isTrusted;
          });
        });
        const at = await screenPoint(page);
        await xdotool(env, 'mousemove', String(at.x), String(at.y));
        await xdotool(env, 'click', '1');
        await waitInPage(page, () => window.pressedField, null, 20000, 'the click never reached the field');
        const before = await state(page);
        assert.deepEqual(before, { ...before, focused: true, active: 'canvas' });

        for (let n = 1; n <= 3; n++) {
          await xdotool(env, 'key', 'F12');
          await waitInPage(page, (k) => document.querySelectorAll('#captures li').length >= k, n, 30000,
            `F12 number ${n} gave no capture`);
        }
        assert.deepEqual(await trayNames(page), ['screenshot002.png', 'screenshot001.png', 'screenshot000.png']);
        assert.deepEqual(await state(page), before, 'the page kept its size and the keyboard');
        assert.equal(await xdotool(env, 'search', '--name', 'DevTools|Developer Tools|Toolbox'), null,
          'a window of the browser\'s tools');
        assert.deepEqual(game.errors, []);
        await page.close();
      });
  });
}, { desktop: true });
