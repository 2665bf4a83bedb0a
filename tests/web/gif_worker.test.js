// The recording worker in each browser, a file of its own
// (vossamir-gif-worker.js): its encoder (vossamir-gif.js) is fetched only
// when the first recording starts, under the page's version; an encoder that
// fails, or that cannot be loaded, ends that recording with one warning, and
// the next recording reaches the tray; a page whose policy allows workers
// only from its own origin records.
'use strict';

const assert = require('node:assert/strict');
const path = require('node:path');
const { after, before, describe, it } = require('node:test');
const { GifReader } = require('omggif');

const { eachBrowser, openGame, lookUntil, turns, captured, logged, ctrlF12, startRecording } = require('./browser');
const { serve, hold } = require('./server');
const { START, BLOCK, WIDTH, HEIGHT, blockAt } = require('./picture');

const WEB_DIR = process.env.VOSSAMIR_WEB_DIR || path.join(__dirname, '..', '..', 'build', 'web');

const ENCODER = 'vossamir-gif.js';

const warnings = (log) => log.filter((line) => line.startsWith('WARNING: CAPTURE:'));

// A recording of 30 turns, in the tray: the GIF's frames.
async function record(env, game) {
  await startRecording(game.page, game.log);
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

// A recording's first frame is on its way: a hit changes the picture, so a
// second frame is sent, and the worker has both in hand a few turns later.
async function secondFrame(game) {
  await turns(game.page, 3);
  await game.press(START.target.x + BLOCK / 2, START.target.y + BLOCK / 2);
  await lookUntil(game.page, (s) => {
    const at = blockAt(s.target);
    return at !== null && (at.x !== START.target.x || at.y !== START.target.y);
  });
  await turns(game.page, 12);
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

// Appended to the encoder's file: its first GIF throws as it is finished.
const BREAK_FINISH = `
;(function () {
  var real = self.VossamirGifenc, broken = true;
  self.VossamirGifenc = Object.assign({}, real, {
    GIFEncoder: function () {
      var gif = real.GIFEncoder.apply(null, arguments);
      var finish = gif.finish;
      gif.finish = function () {
        if (broken) { broken = false; throw new Error('a finish broken by the test'); }
        return finish.apply(gif, arguments);
      };
      return gif;
    },
  });
})();
`;

// Appended to the encoder's file: the first GIF's frames (not its 1 x 1
// repeats) take 3 s each, so that the page has every frame it may send in
// flight when it stops.
const SLOW_FIRST = `
;(function () {
  var real = self.VossamirGifenc, slow = true;
  self.VossamirGifenc = Object.assign({}, real, {
    GIFEncoder: function () {
      var gif = real.GIFEncoder.apply(null, arguments);
      var write = gif.writeFrame, finish = gif.finish, mine = slow;
      gif.writeFrame = function (index, width) {
        for (var end = Date.now() + 3000; mine && width > 1 && Date.now() < end;) {}
        return write.apply(gif, arguments);
      };
      gif.finish = function () {
        slow = false;
        return finish.apply(gif, arguments);
      };
      return gif;
    },
  });
})();
`;

// Run in the page before it loads: the policy violations it reports.
const watchPolicy = () => {
  window.violations = [];
  document.addEventListener('securitypolicyviolation', (e) => {
    window.violations.push(`${e.violatedDirective} ${e.blockedURI}`);
  });
};

// Before the page's scripts: of the frames the page sends its worker, how
// many come in a buffer the worker did not give back (a new picture each).
const watchFrames = () => {
  window.frameBuffers = { sent: 0, fresh: 0 };
  const back = new WeakSet();
  const Native = window.Worker;
  window.Worker = class extends Native {
    constructor(...args) {
      super(...args);
      this.addEventListener('message', (e) => { if (e.data && e.data.rgba) back.add(e.data.rgba); });
    }
    postMessage(m, transfer) {
      if (m && m.type === 'frame') {
        window.frameBuffers.sent++;
        if (!back.has(m.rgba)) window.frameBuffers.fresh++;
      }
      return super.postMessage(m, transfer);
    }
  };
};

eachBrowser((env) => {
  describe('the recording worker', () => {
    it('fetches its encoder only when the first recording starts, under the page\'s version', async () => {
      const from = env.server.requests.length;
      const game = await openGame(env);
      const asked = () => env.server.requests.slice(from).filter((r) => r.startsWith(`/${ENCODER}`));
      await turns(game.page, 10);
      assert.deepEqual(asked(), [], 'the encoder is not loaded with the page');
      assert.ok(await record(env, game) >= 1);
      const wasm = env.server.requests.slice(from).filter((r) => r.startsWith('/vossamir.wasm?')).pop();
      assert.deepEqual(asked(), [`/${ENCODER}${wasm.slice(wasm.indexOf('?'))}`]);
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
      await secondFrame(game);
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

    it('an encoder that fails as the GIF is finished: the recording is said to be lost, and the next is kept',
      async () => {
        env.server.intercept(ENCODER, ({ res, data, type }) => {
          res.writeHead(200, { 'Content-Type': type });
          res.end(Buffer.concat([data, Buffer.from(BREAK_FINISH)]));
        });
        const game = await openGame(env);
        const { page } = game;
        await startRecording(page, game.log, 'screenrec000.gif');
        await turns(page, 20);
        await ctrlF12(page);
        await logged(game.log, /^WARNING: CAPTURE: Recording not saved: screenrec000\.gif: .*broken by the test/,
          'the lost recording');
        await assertNextRecordingSaved(env, game);
      });

    // Each frame is copied once into a buffer that goes to the worker and
    // back, so a recording allocates as many pictures as may be in flight.
    it('a recording of several pictures reuses the frames\' buffers the worker gives back', async () => {
      const game = await openGame(env, { prepare: watchFrames });
      const { page } = game;
      await startRecording(page, game.log);
      let at = START.target;
      for (let i = 0; i < 6; i++) {
        await game.press(at.x + BLOCK / 2, at.y + BLOCK / 2);
        const was = at;
        await lookUntil(page, (s) => {
          const b = blockAt(s.target);
          if (b === null || (b.x === was.x && b.y === was.y)) return false;
          at = b;
          return true;
        });
        await turns(page, 6);
      }
      await captured(page, () => ctrlF12(page));
      const frames = await page.evaluate(() => window.frameBuffers);
      assert.ok(frames.sent >= 6, JSON.stringify(frames));
      assert.ok(frames.fresh <= 2, `new buffers for ${frames.fresh} of ${frames.sent} frames`);
      assert.deepEqual(game.errors, []);
      await game.page.close();
    });

    // The answers to the first recording's last frames come once it has
    // stopped: they must not count against the next one.
    it('a recording stopped with frames in flight: the next one sends its frames', async () => {
      env.server.intercept(ENCODER, ({ res, data, type }) => {
        res.writeHead(200, { 'Content-Type': type });
        res.end(Buffer.concat([data, Buffer.from(SLOW_FIRST)]));
      });
      const game = await openGame(env);
      const { page } = game;
      await startRecording(page, game.log);
      // The first frame is being encoded.
      await secondFrame(game);
      const slow = await captured(page, () => ctrlF12(page));
      assert.equal(slow.name, 'screenrec000.gif');
      assert.ok(await record(env, game) >= 1);
      assert.deepEqual(warnings(game.log), []);
      assert.deepEqual(game.errors, []);
      await page.close();
    });
  });

  describe('under a policy of workers from the page\'s own origin', () => {
    let server;
    before(async () => {
      server = await serve(WEB_DIR, { headers: { 'Content-Security-Policy': "worker-src 'self'" } });
    });
    after(() => server?.close());

    it('a recording is saved, and the policy is never violated', async () => {
      const game = await openGame(env, { url: server.url, prepare: watchPolicy });
      assert.ok(await record(env, game) >= 1);
      assert.ok(server.requests.some((r) => r.startsWith('/vossamir-gif-worker.js?')), server.requests.join(' '));
      assert.deepEqual(await game.page.evaluate(() => window.violations), []);
      assert.deepEqual(warnings(game.log), []);
      assert.deepEqual(game.errors, []);
      await game.page.close();
    });
  });
});
