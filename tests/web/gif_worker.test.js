// The recording worker in each browser: its encoder (vossamir-gif.js) is
// fetched only when the first recording starts, under the page's version; an
// encoder that fails, or that cannot be loaded, ends that recording with one
// warning, and the next recording reaches the tray.
'use strict';

const assert = require('node:assert/strict');
const { describe, it } = require('node:test');
const { GifReader } = require('omggif');

const { eachBrowser, openGame, lookUntil, turns, captured, logged, ctrlF12 } = require('./browser');
const { hold } = require('./server');
const { START, BLOCK, WIDTH, HEIGHT, blockAt } = require('./picture');

const ENCODER = 'vossamir-gif.js';

const warnings = (log) => log.filter((line) => line.startsWith('WARNING: CAPTURE:'));

// A recording of 30 turns, in the tray: the GIF's frames.
async function record(env, game) {
  await ctrlF12(game.page);
  await logged(game.log, /^INFO: CAPTURE: Recording started/, 'the recording\'s start');
  await turns(game.page, 30);
  const rec = await captured(game.page, () => ctrlF12(game.page));
  assert.match(rec.name, /^screenrec\d{3}\.gif$/);
  const gif = new GifReader(new Uint8Array(rec.data));
  assert.deepEqual([gif.width, gif.height], [WIDTH, HEIGHT]);
  return gif.numFrames();
}

// After a recording that failed: the next one reaches the tray, and the
// failure was the one warning, with no error on the page.
async function assertNextRecordingSaved(env, game) {
  assert.ok(await record(env, game) >= 1);
  await turns(game.page, 10);
  const said = warnings(game.log);
  assert.equal(said.length, 1, said.join('\n'));
  assert.deepEqual(game.errors, []);
  await game.page.close();
}

// Appended to the encoder's file: its first GIF throws as it is made.
const BREAK_ONCE = `
;(function () {
  var real = self.VossamirGifenc, broken = true;
  self.VossamirGifenc = Object.assign({}, real, {
    GIFEncoder: function () {
      if (broken) { broken = false; throw new Error('an encoder broken by the test'); }
      return real.GIFEncoder.apply(null, arguments);
    },
  });
})();
`;

eachBrowser((env) => {
  describe('the recording worker', () => {
    it('fetches its encoder only when the first recording starts, under the page\'s version', async () => {
      const from = env.server.requests.length;
      const game = await openGame(env);
      const asked = () => env.server.requests.slice(from).filter((r) => r.startsWith(`/${ENCODER}`));
      await turns(game.page, 10);
      assert.deepEqual(asked(), [], 'the encoder is not loaded with the page');
      assert.ok(await record(env, game) >= 1);
      const script = env.server.requests.slice(from).filter((r) => r.startsWith('/vossamir.js?')).pop();
      assert.deepEqual(asked(), [`/${ENCODER}${script.slice(script.indexOf('?'))}`]);
      assert.deepEqual(game.errors, []);
      await game.page.close();
    });

    // The encoder arrives late and its first start throws: by then the
    // recording's first frames wait in the worker's queue, each to be answered.
    it('an encoder that fails once: one warning, and the next recording is kept', async () => {
      const held = hold(env.server, ENCODER, { tail: BREAK_ONCE });
      const game = await openGame(env);
      const { page } = game;
      await ctrlF12(page);
      await held.asked;
      await logged(game.log, /^INFO: CAPTURE: Recording started/, 'the recording\'s start');
      await turns(page, 3);
      // A hit changes the picture, so a second frame is sent.
      await game.press(START.target.x + BLOCK / 2, START.target.y + BLOCK / 2);
      await lookUntil(page, (s) => {
        const at = blockAt(s.target);
        return at !== null && (at.x !== START.target.x || at.y !== START.target.y);
      });
      await turns(page, 12);
      held.release();
      await logged(game.log, /^WARNING: CAPTURE: Recording stopped, the GIF encoder failed: .*broken by the test/,
        'the failure');
      await assertNextRecordingSaved(env, game);
    });

    it('an encoder that could not be loaded: one warning, and the next recording loads it again', async () => {
      env.server.intercept(ENCODER, ({ res }) => {
        res.writeHead(404);
        res.end();
      });
      const game = await openGame(env);
      const { page } = game;
      await ctrlF12(page);
      await logged(game.log, /^WARNING: CAPTURE: Recording stopped, the GIF encoder failed: .*could not be loaded/,
        'the failure');
      await assertNextRecordingSaved(env, game);
    });
  });
});
