// The page's load in each browser: the field says it is loading, with the
// wasm's bytes, until the first frame; a file that does not arrive or a
// module that does not compile ends in words in the field; the module comes
// from its script where its fetch cannot work (a frame of no origin, a
// network error); a frame without scripts says so; WebGL 2 is asked for
// once, by the game; and the zip for game hosts plays from a sub-path.
'use strict';

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { after, before, describe, it } = require('node:test');
const { GifReader } = require('omggif');

const {
  eachBrowser, newPage, openGame, hosted, frames, turns, captured, waitInPage, ctrlF12, startRecording,
} = require('./browser');
const { serve, hold } = require('./server');
const { START, BLOCK, WIDTH, firstMove, scoreShown, scoreAfterHit } = require('./picture');

const WEB_DIR = process.env.VOSSAMIR_WEB_DIR || path.join(__dirname, '..', '..', 'build', 'web');
const SUB_PATH = '/games/vossamir/';

// The field's message: its words, whether it shows, and whether it lies over the canvas.
function notice(page) {
  return page.evaluate(() => {
    const n = document.getElementById('notice');
    const words = document.getElementById('notice-text');
    const box = n.getBoundingClientRect();
    const canvas = document.getElementById('canvas').getBoundingClientRect();
    return {
      state: document.body.dataset.state,
      text: words.textContent,
      shown: n.checkVisibility(),
      inField: n.parentElement.id === 'play',
      overCanvas: box.left <= canvas.left && box.right >= canvas.right && box.top <= canvas.top &&
        box.bottom >= canvas.bottom,
    };
  });
}

// Until the page's state is one of `states`.
async function settled(page, states, timeout = 60000) {
  await waitInPage(page, (s) => s.includes(document.body.dataset.state), states, timeout,
    `the page never reached ${states.join(' or ')}`);
  return notice(page);
}

// Run in the page before it loads: its fetch of the wasm fails as a network error does.
const NO_FETCH = () => {
  const real = window.fetch;
  window.fetch = function (url, ...rest) {
    if (String(url).includes('vossamir.wasm')) return Promise.reject(new TypeError('a fetch refused by the test'));
    return real.call(this, url, ...rest);
  };
};

const FAILURES = [
  {
    what: 'vossamir.wasm answered with 404', file: 'vossamir.wasm',
    answer: ({ res }) => { res.writeHead(404); res.end(); },
    says: /could not be loaded: vossamir\.wasm was answered with 404/,
  },
  {
    // Cut off halfway: a connection closed before any answer is asked again.
    what: 'vossamir.wasm cut off', file: 'vossamir.wasm',
    answer: ({ res, data, type }) => {
      res.writeHead(200, { 'Content-Type': type, 'Content-Length': data.length });
      res.write(data.subarray(0, data.length >> 1), () => res.destroy());
    },
    says: /could not be loaded: .*vossamir\.wasm did not arrive/,
  },
  {
    what: 'vossamir.wasm not a module', file: 'vossamir.wasm',
    answer: ({ res, type }) => { res.writeHead(200, { 'Content-Type': type }); res.end('not a module'); },
    says: /could not be started: this browser could not compile it/,
  },
  {
    what: 'vossamir.wasm\'s fetch refused and vossamir-wasm.js answered with 404', file: 'vossamir-wasm.js',
    prepare: NO_FETCH,
    answer: ({ res }) => { res.writeHead(404); res.end(); },
    says: /could not be loaded: vossamir\.wasm did not arrive \(a fetch refused by the test, nor did vossamir-wasm\.js\)/,
  },
];

// Where the module comes from: the fetch, or its script where a fetch cannot work.
const SOURCES = [
  { what: 'a page of its own', fetched: true, script: false },
  { what: 'a page whose fetch fails as a network error', prepare: NO_FETCH, fetched: false, script: true },
  // Its origin is opaque: a fetch would be a cross-origin request that the server does not answer.
  { what: 'a frame sandboxed with allow-scripts alone', host: { sandbox: 'allow-scripts' }, fetched: false, script: true },
];

// Run in the page before it loads: no WebGL 2 at all, or none the game can make.
const NO_WEBGL2 = [
  {
    what: 'a browser without WebGL 2',
    hide: () => { delete window.WebGL2RenderingContext; },
    loads: false,
  },
  {
    what: 'WebGL 2 that gives the game no context',
    hide: () => {
      const real = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
        return kind === 'webgl2' ? null : real.call(this, kind, ...rest);
      };
    },
    loads: true,
  },
];

eachBrowser((env) => {
  describe('loading', () => {
    it('the field says it is loading, with the wasm\'s bytes, until the first frame', async () => {
      const wasm = hold(env.server, 'vossamir.wasm', { part: 20000 });
      const page = await newPage(env);
      await page.goto(env.server.url);
      const size = await wasm.asked;
      const kib = (n) => Math.ceil(n / 1024);
      const want = new RegExp(`^Loading the game\u2026 ${kib(20000)} of ${kib(size)} KiB$`);
      await waitInPage(page, (re) => new RegExp(re).test(document.getElementById('notice-text').textContent),
        want.source, 30000, 'the bytes fetched were never shown');
      const loading = await notice(page);
      assert.deepEqual(loading, { state: 'loading', text: loading.text, shown: true, inField: true, overCanvas: true });
      assert.equal(await page.$eval('#screenshot', (b) => b.disabled), true);
      wasm.release();
      const running = await settled(page, ['running']);
      assert.equal(running.shown, false, 'the message is gone once the game runs');
      await page.close();
    });

    for (const c of FAILURES) {
      it(`${c.what}: words in the field, and no game`, async () => {
        env.server.intercept(c.file, c.answer);
        const page = await newPage(env);
        if (c.prepare) await page.evaluateOnNewDocument(c.prepare);
        await page.goto(env.server.url);
        const shown = await settled(page, ['failed', 'running', 'no-webgl2']);
        assert.equal(shown.state, 'failed');
        assert.match(shown.text, c.says);
        assert.ok(shown.shown && shown.inField && shown.overCanvas, JSON.stringify(shown));
        await page.close();
      });
    }
  });

  describe('where the module comes from', () => {
    for (const c of SOURCES) {
      it(`${c.what}: ${c.script ? 'from vossamir-wasm.js' : 'fetched'}, and the game plays`, async () => {
        const from = env.server.requests.length;
        const game = await openGame(env, { host: c.host && hosted(c.host), prepare: c.prepare });
        await turns(game.frame, 5);
        const asked = (name) => env.server.requests.slice(from).some((r) => r.startsWith(`/${name}?`));
        assert.deepEqual({ fetched: asked('vossamir.wasm'), script: asked('vossamir-wasm.js') },
          { fetched: c.fetched, script: c.script }, env.server.requests.slice(from).join(' '));
        assert.deepEqual(game.errors, []);
        await game.page.close();
      });
    }

    it('a frame that may not run scripts says so, and not that the connection failed', async () => {
      const page = await newPage(env);
      // Loaded once the host is: its load waits for its frames'.
      await page.goto(`${env.server.url}${hosted({ sandbox: '' }).path}`);
      const frame = await hosted({}).frame(page);
      const shown = await frame.evaluate(() => document.getElementById('notice').innerText.trim());
      assert.match(shown, /^The game needs scripts, and this page may not run them here: the page around it does not let its frame run scripts/);
      assert.doesNotMatch(shown, /Loading|connection/);
      await page.close();
    });
  });

  describe('WebGL 2', () => {
    for (const c of NO_WEBGL2) {
      it(`${c.what}: the field says what is missing`, async () => {
        const page = await newPage(env);
        const from = env.server.requests.length;
        await page.evaluateOnNewDocument(c.hide);
        await page.goto(env.server.url);
        const shown = await settled(page, ['no-webgl2', 'running', 'failed']);
        assert.equal(shown.state, 'no-webgl2');
        assert.match(shown.text, /WebGL 2/);
        assert.ok(shown.shown && shown.inField && shown.overCanvas, JSON.stringify(shown));
        const loaded = env.server.requests.slice(from).some((r) => r.startsWith('/vossamir.wasm'));
        assert.equal(loaded, c.loads, env.server.requests.slice(from).join(' '));
        await page.close();
      });
    }

    // Made by the page while the game's files are on their way; the game's
    // own ask is given the same one, so its attributes must be the game's.
    it('is made once, before the game runs, as the game asks for it', async () => {
      const page = await newPage(env);
      await page.evaluateOnNewDocument(() => {
        window.webglAsks = [];
        const real = HTMLCanvasElement.prototype.getContext;
        HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
          const context = real.call(this, kind, ...rest);
          if (/webgl/.test(kind)) {
            window.webglAsks.push({ kind, attributes: { ...rest[0] }, context, gameRan: 'VossamirGame' in window });
          }
          return context;
        };
      });
      await page.goto(env.server.url);
      assert.equal((await settled(page, ['running', 'failed', 'no-webgl2'])).state, 'running');
      await turns(page, 5);
      const asks = await page.evaluate(() => {
        const made = window.webglAsks[0].context.getContextAttributes();
        return window.webglAsks.map((a) => ({
          kind: a.kind, gameRan: a.gameRan, same: a.context === window.webglAsks[0].context,
          // Only WebGL's own attributes: emscripten adds some of its own.
          differ: Object.keys(made).filter((k) => k in a.attributes && a.attributes[k] !== made[k]),
        }));
      });
      assert.deepEqual(asks.map((a) => a.kind), ['webgl2', 'webgl2'], JSON.stringify(asks));
      assert.deepEqual(asks.map((a) => a.gameRan), [false, true], 'the page makes it before the game runs');
      assert.ok(asks.every((a) => a.same), 'the game is given the page\'s context');
      assert.deepEqual(asks[1].differ, [], 'the game asks for other attributes than the context has');
      await page.close();
    });
  });

  describe('the zip for game hosts', () => {
    const host = {};
    before(async () => {
      host.dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vossamir-host-'));
      execFileSync('unzip', ['-q', path.join(WEB_DIR, 'vossamir-web.zip'), '-d', host.dir]);
      host.server = await serve(host.dir, { base: SUB_PATH });
    });
    after(() => {
      host.server?.close();
      fs.rmSync(host.dir, { recursive: true, force: true });
    });

    it(`unzipped into an empty folder and served under ${SUB_PATH}, it plays and records`, async () => {
      const game = await openGame(env, { url: host.server.url });
      const { page } = game;
      // A hit scores 1, or 0 when the trap's new place lies under the same press.
      const seen = await frames(page, () => game.press(START.target.x + BLOCK / 2, START.target.y + BLOCK / 2),
        firstMove);
      const [hit, next] = firstMove(seen);
      assert.equal(scoreShown(next), scoreAfterHit(hit, next));
      await startRecording(page, game.log);
      await turns(page, 20);
      const rec = await captured(page, () => ctrlF12(page));
      assert.equal(new GifReader(new Uint8Array(rec.data)).width, WIDTH);
      assert.ok(host.server.requests.every((r) => r.startsWith(SUB_PATH)), host.server.requests.join(' '));
      assert.deepEqual(game.errors, []);
      await page.close();
    });
  });
});
