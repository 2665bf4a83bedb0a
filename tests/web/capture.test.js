// Captures in each browser: F12 and Left Control + F12 put files in the
// page's tray, named as on the desktop, from one counter kept across loads,
// with the canvas's own pixels; each downloads only when the player asks.
'use strict';

const assert = require('node:assert/strict');
const { describe, it } = require('node:test');
const { unzipSync } = require('fflate');
const { GifReader } = require('omggif');
const { PNG } = require('pngjs');

const {
  eachBrowser, openGame, hosted, started, look, turns, download, downloaded, captured, trayNames, waitInPage,
  logged, ctrlF12,
} = require('./browser');
const { WIDTH, HEIGHT } = require('./picture');

// The two ways to capture: the game's keys, and the page's buttons for
// players without a keyboard.
const WAYS = [
  { name: 'the keys', shot: (page) => page.keyboard.press('F12'), record: ctrlF12 },
  { name: 'the page\'s buttons', shot: (page) => page.click('#screenshot'), record: (page) => page.click('#record') },
];
const recordLabel = (page) => page.$eval('#record .label', (e) => e.textContent);

function gifFrames(data) {
  const gif = new GifReader(new Uint8Array(data));
  const frames = [];
  for (let i = 0; i < gif.numFrames(); i++) frames.push(gif.frameInfo(i));
  return { gif, frames };
}

// Whether leaving now would ask first: the page's answer to beforeunload.
const wouldAsk = (page) => page.evaluate(() => {
  const e = new Event('beforeunload', { cancelable: true });
  window.dispatchEvent(e);
  return e.defaultPrevented;
});

// A reload as the player's own (the page's beforeunload runs): the dialogs it
// raised, each accepted, once the game turns again. Firefox's WebDriver BiDi
// accepts a beforeunload prompt before puppeteer sees it: only chromium's count.
async function reload(page) {
  const dialogs = [];
  const accept = (d) => {
    dialogs.push(d.type());
    d.accept();
  };
  page.on('dialog', accept);
  try {
    await Promise.all([
      page.waitForNavigation({ timeout: 60000 }),
      page.evaluate(() => { setTimeout(() => location.reload(), 0); }),
    ]);
    await started(page);
  } finally {
    page.off('dialog', accept);
  }
  return dialogs;
}

// The Download button of the tray's entry for `name`.
const downloadButton = (name) => `#captures li[data-name="${name}"] .actions button`;

eachBrowser((env) => {
  describe('the tray', () => {
    it('a capture downloads only when its Download is pressed; a reload asks first, and names go on', async () => {
      const game = await openGame(env);
      const { page } = game;
      await game.keepCounter();
      assert.deepEqual(downloaded(env), []);
      const shot = await captured(page, () => page.keyboard.press('F12'));
      assert.equal(shot.name, 'screenshot000.png');
      await waitInPage(page, () => document.querySelector('#captures li img').naturalWidth > 0, null, 20000,
        'the tray never showed the picture');
      const entry = await page.$eval('#captures li', (li) => ({
        text: li.textContent, width: li.querySelector('img').naturalWidth, shown: li.checkVisibility(),
      }));
      assert.match(entry.text, /screenshot000\.png.*\d+ kB/s);
      assert.equal(entry.width, WIDTH);
      assert.ok(entry.shown);
      // Time enough for a download the page started of itself to show.
      await turns(page, 30);
      assert.deepEqual(downloaded(env), [], 'nothing downloads by itself');
      const file = await download(env, () => page.click(downloadButton('screenshot000.png')));
      assert.equal(file.name, 'screenshot000.png');
      assert.ok(Buffer.compare(file.data, shot.data) === 0, 'the download is the tray\'s file');
      assert.equal(await page.$eval('#captures li .note', (e) => e.textContent), 'Downloaded.');

      const prompts = env.kind.name === 'chromium';
      assert.equal(await wouldAsk(page), false, 'everything was taken: nothing to ask');
      assert.deepEqual(await reload(page), [], 'everything was taken: nothing to ask');
      assert.equal((await captured(page, () => page.keyboard.press('F12'))).name, 'screenshot001.png');
      assert.equal(await wouldAsk(page), true, 'screenshot001.png was not taken');
      assert.deepEqual(await reload(page), prompts ? ['beforeunload'] : [], 'screenshot001.png was not taken');
      assert.deepEqual(await trayNames(page), []);
      assert.equal((await captured(page, () => page.keyboard.press('F12'))).name, 'screenshot002.png');
      assert.deepEqual(game.errors, []);
      await page.close();
    });

    it('in a frame that does not allow downloads a capture stays in the tray, which says so', async () => {
      const game = await openGame(env, { host: hosted({ sandbox: 'allow-scripts allow-same-origin' }) });
      const { frame, log } = game;
      const shot = await captured(frame, () => frame.click('#screenshot'));
      assert.equal(shot.name, 'screenshot000.png');
      await frame.click(downloadButton('screenshot000.png'));
      const note = await frame.$eval('#captures li .note', (e) => e.checkVisibility() && e.textContent);
      assert.match(note, /does not allow downloads/);
      assert.deepEqual(await trayNames(frame), ['screenshot000.png']);
      assert.deepEqual(downloaded(env), []);
      assert.ok(log.includes('INFO: CAPTURE: Screenshot ready: screenshot000.png'), log.join('\n'));
      assert.deepEqual(log.filter((l) => /saved/.test(l)), [], 'nothing was saved');
      assert.deepEqual(game.errors, []);
      await game.page.close();
    });

    it('in a frame of a host of another origin, Download downloads and says what the page cannot see', async () => {
      const game = await openGame(env, { host: hosted({}, { crossOrigin: true }) });
      const { frame } = game;
      assert.equal(await frame.evaluate(() => window !== window.top), true);
      await captured(frame, () => frame.click('#screenshot'));
      const file = await download(env, () => frame.click(downloadButton('screenshot000.png')));
      assert.equal(file.name, 'screenshot000.png');
      const note = await frame.$eval('#captures li .note', (e) => e.checkVisibility() && e.textContent);
      assert.match(note, /^Downloaded, unless the page around the game blocks downloads/);
      assert.deepEqual(game.errors, []);
      await game.page.close();
    });

    it('Share hands the file to the system where the browser can share it, and then leaving asks nothing',
      async () => {
        // A phone's share sheet, as the page sees it.
        const sheet = () => {
          window.shared = [];
          navigator.canShare = (data) => Array.isArray(data?.files) && data.files.every((f) => f instanceof File);
          navigator.share = async (data) => {
            window.shared.push(...data.files.map((f) => ({ name: f.name, type: f.type, size: f.size })));
          };
        };
        const { page, errors } = await openGame(env, { prepare: sheet });
        const shot = await captured(page, () => page.keyboard.press('F12'));
        assert.equal(await wouldAsk(page), true);
        await page.click('#captures li .actions button:nth-child(2)');
        await waitInPage(page, () => window.shared.length > 0, null, 20000, 'nothing was shared');
        assert.deepEqual(await page.evaluate(() => window.shared),
          [{ name: 'screenshot000.png', type: 'image/png', size: shot.data.length }]);
        assert.equal(await wouldAsk(page), false, 'shared is taken');
        assert.deepEqual(downloaded(env), []);
        assert.deepEqual(errors, []);
        await page.close();
      });

    it('Download all gives one zip of every capture, its module loaded by the first press', async () => {
      const from = env.server.requests.length;
      const { page, errors } = await openGame(env);
      const asked = () => env.server.requests.slice(from).filter((r) => r.startsWith('/vossamir-zip.js'));
      const shots = [
        await captured(page, () => page.keyboard.press('F12')),
        await captured(page, () => page.click('#screenshot')),
      ];
      assert.deepEqual(asked(), [], 'the zip maker is not loaded with the page');
      assert.equal(await wouldAsk(page), true);
      const zip = await download(env, () => page.click('#all'), { named: /\.zip$/ });
      assert.equal(zip.name, 'vossamir-captures-000-001.zip');
      const files = unzipSync(new Uint8Array(zip.data));
      assert.deepEqual(Object.keys(files).sort(), shots.map((s) => s.name).sort());
      for (const s of shots) assert.ok(Buffer.compare(Buffer.from(files[s.name]), s.data) === 0, s.name);
      const script = env.server.requests.slice(from).filter((r) => r.startsWith('/vossamir.js?')).pop();
      assert.deepEqual(asked(), [`/vossamir-zip.js${script.slice(script.indexOf('?'))}`]);
      assert.equal(await wouldAsk(page), false, 'all were taken');
      assert.deepEqual(errors, []);
      await page.close();
    });

    // Opening the storage is a wait for the browser: it is left to the first capture.
    it('where the browser keeps no storage, names start at 000 and the first capture says so once', async () => {
      const refused = () => {
        window.storageAsked = 0;
        Object.defineProperty(window, 'localStorage', {
          get() {
            window.storageAsked++;
            throw new DOMException('The operation is insecure.', 'SecurityError');
          },
        });
      };
      const { page, log, errors } = await openGame(env, { prepare: refused });
      await turns(page, 5);
      assert.equal(await page.evaluate(() => window.storageAsked), 0, 'the storage was asked for before any capture');
      assert.equal(log.filter((l) => /no storage/.test(l)).length, 0, log.join('\n'));
      assert.equal((await captured(page, () => page.keyboard.press('F12'))).name, 'screenshot000.png');
      assert.equal((await captured(page, () => page.keyboard.press('F12'))).name, 'screenshot001.png');
      assert.equal(log.filter((l) => /^WARNING: CAPTURE: .*no storage/.test(l)).length, 1, log.join('\n'));
      assert.deepEqual(errors, []);
      await page.close();
    });
  });

  describe('captures', () => {
    it('F12 puts the canvas in the tray as screenshot000.png, the browser\'s own F12 prevented', async () => {
      const { page, errors } = await openGame(env);
      await page.evaluate(() => {
        window.f12Prevented = null;
        window.addEventListener('keydown', (e) => { if (e.key === 'F12') window.f12Prevented = e.defaultPrevented; });
      });
      const canvas = await look(page);
      const shot = await captured(page, () => page.keyboard.press('F12'));
      assert.equal(shot.name, 'screenshot000.png');
      const png = PNG.sync.read(shot.data);
      assert.deepEqual([png.width, png.height], [WIDTH, HEIGHT]);
      assert.ok(Buffer.compare(png.data, canvas.rgba) === 0, 'the PNG holds the canvas\'s pixels exactly');
      assert.equal(await page.evaluate(() => window.f12Prevented), true);
      assert.deepEqual(errors, []);
      await page.close();
    });

    it('Left Control + F12 twice makes a GIF at real speed, numbered after the screenshot', async () => {
      const { page, errors, log } = await openGame(env);
      const canvas = await look(page);
      assert.equal((await captured(page, () => page.keyboard.press('F12'))).name, 'screenshot000.png');

      await ctrlF12(page);
      const started = Date.now();
      await turns(page, 150);
      const rec = await captured(page, () => ctrlF12(page));
      const seconds = (Date.now() - started) / 1000;
      assert.equal(rec.name, 'screenrec001.gif');

      const { gif, frames } = gifFrames(rec.data);
      assert.deepEqual([gif.width, gif.height], [WIDTH, HEIGHT]);
      // The rate is the game's (capture.h); the GIF must play back at it.
      const delays = [...new Set(frames.map((f) => f.delay))];
      assert.equal(delays.length, 1, `every frame lasts as long: ${delays} cs`);
      const rate = 100 / delays[0];
      const perSecond = frames.length / seconds;
      assert.ok(perSecond > 0.6 * rate && perSecond < 1.2 * rate,
        `${frames.length} frames in ${seconds} s, ${delays[0]} cs each`);
      const first = new Uint8Array(WIDTH * HEIGHT * 4);
      gif.decodeAndBlitFrameRGBA(0, first);
      assert.ok(Buffer.compare(Buffer.from(first), canvas.rgba) === 0, 'the first frame is the canvas');
      await logged(log, /^INFO: CAPTURE: Recording ready: screenrec001\.gif$/, 'the recording\'s arrival');
      await logged(log, /^INFO: CAPTURE: Screenshot ready: screenshot000\.png$/, 'the screenshot\'s arrival');
      assert.deepEqual(log.filter((l) => /saved/.test(l)), [], 'nothing was saved');
      assert.deepEqual(errors, []);
      await page.close();
    });

    it('a recording running when the game ends is kept', async () => {
      const { page, log } = await openGame(env);
      await ctrlF12(page);
      await logged(log, /^INFO: CAPTURE: Recording started/, 'the recording\'s start');
      const rec = await captured(page, () => page.keyboard.press('Escape'));
      assert.equal(rec.name, 'screenrec000.gif');
      assert.ok(gifFrames(rec.data).frames.length >= 1);
      await page.close();
    });
  });

  describe('the page\'s buttons', () => {
    for (const way of WAYS) {
      it(`${way.name}: a screenshot, then a recording, with the canvas's pixels and one counter`, async () => {
        const { page, errors } = await openGame(env);
        const canvas = await look(page);
        const shot = await captured(page, () => way.shot(page));
        assert.equal(shot.name, 'screenshot000.png');
        assert.ok(Buffer.compare(PNG.sync.read(shot.data).data, canvas.rgba) === 0, 'the PNG is the canvas');
        assert.equal(await recordLabel(page), 'Record');
        await way.record(page);
        await page.waitForFunction((l) => document.querySelector('#record .label').textContent === l,
          { timeout: 20000 }, 'Stop recording');
        await turns(page, 30);
        const rec = await captured(page, () => way.record(page));
        assert.equal(rec.name, 'screenrec001.gif');
        const { gif } = gifFrames(rec.data);
        const first = new Uint8Array(WIDTH * HEIGHT * 4);
        gif.decodeAndBlitFrameRGBA(0, first);
        assert.ok(Buffer.compare(Buffer.from(first), canvas.rgba) === 0, 'the GIF starts with the canvas');
        assert.equal(await recordLabel(page), 'Record');
        assert.deepEqual(errors, []);
        await page.close();
      });
    }

    it('a key and a button count on from each other', async () => {
      const { page } = await openGame(env);
      const names = [];
      for (const way of [...WAYS, ...WAYS]) names.push((await captured(page, () => way.shot(page))).name);
      assert.deepEqual(names, ['screenshot000.png', 'screenshot001.png', 'screenshot002.png', 'screenshot003.png']);
      await page.close();
    });
  });
});
