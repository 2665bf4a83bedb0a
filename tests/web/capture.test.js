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
  eachBrowser, openGame, hosted, started, look, turns, download, downloaded, captured, trayNames, showTray,
  waitInPage, logged, ctrlF12, startRecording, watchRecording,
} = require('./browser');
const { WIDTH, HEIGHT, START, blockAt } = require('./picture');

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

// Host pages on another origin: the page cannot see their sandbox, so it
// never calls a file downloaded; the browsers refuse a download where the
// sandbox lacks allow-downloads.
const HOSTS = [
  // No origin: the recording's worker can start only from a blob: of the page's.
  { sandbox: 'allow-scripts', arrives: false, records: true },
  { sandbox: 'allow-scripts allow-same-origin', arrives: false },
  { sandbox: 'allow-scripts allow-same-origin allow-downloads', arrives: true },
  { sandbox: null, arrives: true },
];

// Host pages of the game's own origin, whose frame the page sees.
const SEEN = [
  { what: 'a frame without a sandbox attribute', sandbox: null, downloads: true, asks: true },
  {
    what: 'a sandbox with allow-downloads and allow-modals', downloads: true, asks: true,
    sandbox: 'allow-scripts allow-same-origin allow-downloads allow-modals',
  },
  { what: 'a sandbox without allow-downloads or allow-modals', sandbox: 'allow-scripts allow-same-origin',
    downloads: false, asks: false },
];
const query = (sandbox) => (sandbox === null ? {} : { sandbox });
const noteOf = (frame, name) => frame.$eval(`#captures li[data-name="${name}"] .note`,
  (e) => ({ text: e.checkVisibility() && e.textContent, done: e.classList.contains('done') }));
const leavingNote = (frame) => frame.$eval('#leaving', (e) => e.checkVisibility() && e.textContent);

// The Download button of the tray's entry for `name`, and its Remove.
const downloadButton = (name) => `#captures li[data-name="${name}"] .actions button`;
const removeButton = (name) => `#captures li[data-name="${name}"] .actions button:last-child`;

// The width of the tray's still pictures, in their own pixels.
// The library's name of screenshot n.
const screenshotName = (n) => `screenshot${String(n).padStart(3, '0')}.png`;

const THUMB_WIDTH = 320;
const thumbnailsShown = (page) => waitInPage(page, () => [...document.querySelectorAll('#captures li img')]
  .every((i) => i.complete && i.naturalWidth > 0), null, 20000, 'the tray never showed its pictures');

// Runs in the page before it loads: every URL revoked is kept, and the
// confirm dialog answers window.confirmAnswer, its questions kept.
const watchRemovals = () => {
  window.revoked = [];
  const revoke = URL.revokeObjectURL.bind(URL);
  URL.revokeObjectURL = (url) => {
    window.revoked.push(url);
    revoke(url);
  };
  window.asked = [];
  window.confirmAnswer = false;
  window.confirm = (question) => {
    window.asked.push(question);
    return window.confirmAnswer;
  };
};
// Each entry's file URL and thumbnail URL, by name.
const entryUrls = (page) => page.$$eval('#captures li', (items) => Object.fromEntries(
  items.map((i) => [i.dataset.name, [i.dataset.file, i.querySelector('img').src]])));

// Copies of the tray's newest file under other names, handed to the page as
// the library hands it a finished capture, in the order given.
const handOver = (page, names) => page.evaluate(async (list) => {
  const blob = await (await fetch(document.querySelector('#captures li').dataset.file)).blob();
  for (const name of list) window.Module.onCapture(name, blob.slice(0, blob.size, blob.type));
}, names);

eachBrowser((env) => {
  describe('the tray', () => {
    it('a capture downloads only when its Download is pressed; a reload asks first, and names go on', async () => {
      const game = await openGame(env);
      const { page } = game;
      await game.keepCounter();
      assert.deepEqual(downloaded(env), []);
      const shot = await captured(page, () => page.keyboard.press('F12'));
      assert.equal(shot.name, 'screenshot000.png');
      await thumbnailsShown(page);
      const entry = await page.$eval('#captures li', (li) => ({
        text: li.textContent, width: li.querySelector('img').naturalWidth, shown: li.checkVisibility(),
      }));
      assert.match(entry.text, /screenshot000\.png.*\d+ kB/s);
      assert.equal(entry.width, THUMB_WIDTH, 'the tray shows a thumbnail');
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
      await showTray(frame);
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

    for (const host of HOSTS) {
      it(`framed by a host of another origin, sandbox ${host.sandbox ?? 'none'}: it plays, captures, ` +
        'and never calls a file downloaded', async () => {
        const game = await openGame(env, { host: hosted(query(host.sandbox), { crossOrigin: true }) });
        const { frame, log } = game;
        const first = await look(frame, { pixels: false });
        assert.deepEqual(blockAt(first.target), START.target, 'the game\'s first picture');
        const shot = await captured(frame, () => frame.click('#screenshot'));
        assert.equal(shot.name, 'screenshot000.png');
        await showTray(frame);
        const press = () => frame.click(downloadButton(shot.name));
        if (host.arrives) {
          assert.equal((await download(env, press)).name, shot.name);
        } else {
          await press();
          await turns(frame, 30);
          assert.deepEqual(downloaded(env), [], 'the browser refused it');
        }
        const note = await noteOf(frame, shot.name);
        assert.match(note.text, /^The browser was asked to download it, but the page around the game may block downloads/);
        assert.equal(note.done, false);
        assert.deepEqual(await frame.$eval(`#captures li[data-name="${shot.name}"] .note a`, (a) => a.download), shot.name);
        assert.equal(await wouldAsk(frame), true, 'the capture stays untaken');
        assert.match(await leavingNote(frame), /may not let it ask before you leave/);
        await logged(log, /^INFO: CAPTURE: screenshot000\.png offered as a download, kept in the tray/, 'the offer');
        assert.deepEqual(log.filter((l) => /(?<!not )downloaded\b|saved/i.test(l)), [], log.join('\n'));
        if (host.records) {
          await frame.click('#record');
          await logged(log, /^INFO: CAPTURE: Recording started/, 'the recording\'s start');
          await turns(frame, 20);
          assert.equal((await captured(frame, () => frame.click('#record'))).name, 'screenrec001.gif');
        }
        assert.deepEqual(game.errors, []);
        await game.page.close();
      });
    }

    for (const host of SEEN) {
      it(`in ${host.what}: Download and Download all ${host.downloads ? 'download' : 'are refused'}, ` +
        `and leaving ${host.asks ? 'asks' : 'is said not to ask'}`, async () => {
        const game = await openGame(env, { host: hosted(query(host.sandbox)) });
        const { frame } = game;
        const shots = [
          await captured(frame, () => frame.click('#screenshot')),
          await captured(frame, () => frame.click('#screenshot')),
        ];
        await showTray(frame);
        if (host.asks) {
          assert.equal(await leavingNote(frame), false);
        } else {
          assert.match(await leavingNote(frame), /^This frame does not let the page ask before you leave/);
        }
        const all = () => frame.click('#all');
        if (host.downloads) {
          assert.equal((await download(env, all, { named: /\.zip$/ })).name, 'vossamir-captures-000-001.zip');
          assert.equal(await wouldAsk(frame), false, 'all were taken');
          // Made once, the zip may be made again.
          await waitInPage(frame, () => !document.getElementById('all').disabled, null, 20000,
            'Download all stayed greyed');
          assert.equal((await download(env, all, { named: /\.zip$/ })).name, 'vossamir-captures-000-001.zip');
          const file = await download(env, () => frame.click(downloadButton(shots[0].name)));
          assert.equal(file.name, shots[0].name);
          assert.deepEqual(await noteOf(frame, shots[0].name), { text: 'Downloaded.', done: true });
        } else {
          await all();
          await waitInPage(frame, () => document.getElementById('tray-note').checkVisibility(), null, 20000,
            'Download all said nothing');
          assert.match(await frame.$eval('#tray-note', (e) => e.textContent), /does not allow downloads/);
          for (const shot of shots) assert.equal((await noteOf(frame, shot.name)).done, false, shot.name);
          assert.equal(await wouldAsk(frame), true, 'nothing was taken');
          await frame.click(downloadButton(shots[0].name));
          assert.match((await noteOf(frame, shots[0].name)).text, /^This frame does not allow downloads/);
          await turns(frame, 30);
          assert.deepEqual(downloaded(env), []);
          assert.equal(await wouldAsk(frame), true, 'nothing was taken');
        }
        assert.deepEqual(game.errors, []);
        await game.page.close();
      });
    }

    it('Share hands the file to the system, and it is taken only once the sheet says it was shared',
      async () => {
        // A phone's share sheet, as the page sees it, answered by the test.
        const sheet = () => {
          window.shared = [];
          window.sheet = null;
          navigator.canShare = (data) => Array.isArray(data?.files) && data.files.every((f) => f instanceof File);
          navigator.share = (data) => new Promise((resolve, reject) => {
            window.shared.push(...data.files.map((f) => ({ name: f.name, type: f.type, size: f.size })));
            window.sheet = { resolve, reject };
          });
        };
        const { page, errors } = await openGame(env, { prepare: sheet });
        const shot = await captured(page, () => page.keyboard.press('F12'));
        const shareButton = '#captures li .actions button:nth-child(2)';
        assert.equal(await page.$eval(shareButton, (b) => b.textContent), 'Share');
        const note = () => page.$eval('#captures li .note', (e) => e.checkVisibility() && e.textContent);
        for (const answer of ['cancel', 'share']) {
          await page.evaluate(() => { window.sheet = null; });
          await page.click(shareButton);
          await waitInPage(page, () => window.sheet !== null, null, 20000, 'the share sheet never opened');
          await turns(page, 3);
          assert.equal(await wouldAsk(page), true, `${answer}: taken while the sheet is open`);
          await page.evaluate((a) => {
            if (a === 'share') window.sheet.resolve();
            else window.sheet.reject(new DOMException('Share canceled', 'AbortError'));
          }, answer);
          await turns(page, 3);
          if (answer === 'cancel') {
            assert.equal(await wouldAsk(page), true, 'a cancelled share is not taken');
            assert.equal(await note(), false, 'a cancelled share says nothing');
          }
        }
        await waitInPage(page, () => document.querySelector('#captures li .note').textContent === 'Shared.', null,
          20000, 'the tray never said it was shared');
        assert.equal(await wouldAsk(page), false, 'shared is taken');
        assert.deepEqual(await page.evaluate(() => window.shared),
          [0, 1].map(() => ({ name: 'screenshot000.png', type: 'image/png', size: shot.data.length })));
        assert.deepEqual(downloaded(env), []);
        assert.deepEqual(errors, []);
        await page.close();
      });

    it('Remove and Remove all drop what they remove with its URLs; Remove all asks only while something is untaken',
      async () => {
        const { page, errors } = await openGame(env, { prepare: watchRemovals });
        for (let i = 0; i < 3; i++) await captured(page, () => page.keyboard.press('F12'));
        await thumbnailsShown(page);
        const urls = await entryUrls(page);
        const revoked = () => page.evaluate(() => window.revoked);
        const asked = () => page.evaluate(() => window.asked.length);

        await page.click(removeButton('screenshot001.png'));
        assert.deepEqual(await trayNames(page), ['screenshot002.png', 'screenshot000.png']);
        assert.deepEqual(await revoked(), urls['screenshot001.png'], 'Remove revokes the file and its thumbnail');
        assert.equal(await asked(), 0, 'Remove does not ask');

        await page.click('#remove-all');
        assert.equal(await asked(), 1, 'two untaken: Remove all asks');
        assert.deepEqual(await trayNames(page), ['screenshot002.png', 'screenshot000.png'], 'refused: all kept');
        await page.evaluate(() => { window.confirmAnswer = true; });
        await page.click('#remove-all');
        assert.equal(await asked(), 2);
        assert.deepEqual(await trayNames(page), []);
        assert.deepEqual(new Set(await revoked()), new Set(Object.values(urls).flat()), 'all revoked');
        assert.equal(await page.$eval('#tray-empty', (e) => e.checkVisibility()), true, 'the tray says it is empty');
        assert.equal(await wouldAsk(page), false, 'nothing left to lose');

        // Everything taken: nothing to ask.
        await captured(page, () => page.keyboard.press('F12'));
        await download(env, () => page.click(downloadButton('screenshot003.png')));
        await page.click('#remove-all');
        assert.equal(await asked(), 2, 'all taken: Remove all does not ask');
        assert.deepEqual(await trayNames(page), []);
        assert.deepEqual(errors, []);
        await page.close();
      });

    it('entries are ordered by their number, newest first, whatever order they arrive in', async () => {
      const { page, errors } = await openGame(env);
      // Two turns apart: each press is a frame's of its own.
      for (let i = 0; i < 6; i++) {
        await page.keyboard.press('F12');
        await turns(page, 2);
      }
      await waitInPage(page, () => document.querySelectorAll('#captures li').length === 6, null, 60000,
        'six quick F12 did not give six captures');
      assert.deepEqual(await trayNames(page), [5, 4, 3, 2, 1, 0].map(screenshotName));
      // Encodes that finish out of order, as the library would hand them over.
      await handOver(page, [9, 7, 8, 6].map(screenshotName));
      assert.deepEqual(await trayNames(page), [9, 8, 7, 6, 5, 4, 3, 2, 1, 0].map(screenshotName));
      assert.deepEqual(errors, []);
      await page.close();
    });

    it('with many entries the header stays in view while the list scrolls, and names keep whole', async () => {
      const { page, errors, log } = await openGame(env);
      await startRecording(page, log);
      await captured(page, () => ctrlF12(page));
      await captured(page, () => page.keyboard.press('F12'));
      await handOver(page, Array.from({ length: 30 }, (_, i) => screenshotName(i + 2)));
      await thumbnailsShown(page);
      const seen = await page.evaluate(() => {
        const list = document.getElementById('captures');
        list.lastElementChild.scrollIntoView();
        const header = document.querySelector('#tray header').getBoundingClientRect();
        const atHeader = document.elementFromPoint(header.left + 4, header.top + header.height / 2);
        return {
          scrolled: list.scrollTop > 0,
          header: atHeader?.closest('header') !== null && header.top >= 0,
          buttons: ['all', 'remove-all'].map((id) => document.getElementById(id).checkVisibility()),
          // A name on more than one line: its text's boxes at more than one height.
          broken: [...document.querySelectorAll('#captures .name')].filter((n) => {
            const tops = [...n.childNodes].filter((c) => c.nodeType === Node.TEXT_NODE).flatMap((t) => {
              const text = document.createRange();
              text.selectNodeContents(t);
              return [...text.getClientRects()].map((r) => Math.round(r.top));
            });
            return new Set(tops).size !== 1;
          }).map((n) => n.textContent),
        };
      });
      assert.deepEqual(seen, { scrolled: true, header: true, buttons: [true, true], broken: [] });
      assert.deepEqual(errors, []);
      await page.close();
    });

    it('a thumbnail is a still picture; the whole file shows while the pointer is over it', async () => {
      const { page, errors, log } = await openGame(env);
      await startRecording(page, log);
      const rec = await captured(page, () => ctrlF12(page));
      assert.equal(rec.name, 'screenrec000.gif');
      await thumbnailsShown(page);
      const shown = () => page.$eval('#captures li', async (li) => {
        const img = li.querySelector('img');
        await img.decode();
        const type = (await (await fetch(img.src)).blob()).type;
        return { type, width: img.naturalWidth, full: img.src === li.dataset.file };
      });
      assert.deepEqual(await shown(), { type: 'image/png', width: THUMB_WIDTH, full: false });
      await page.hover('#captures li img');
      await waitInPage(page, () => document.querySelector('#captures li img').src ===
        document.querySelector('#captures li').dataset.file, null, 20000, 'hovered, the GIF never played');
      assert.deepEqual(await shown(), { type: 'image/gif', width: WIDTH, full: true });
      await page.mouse.move(5, 5);
      await waitInPage(page, () => document.querySelector('#captures li img').src !==
        document.querySelector('#captures li').dataset.file, null, 20000, 'left, the GIF went on playing');
      assert.deepEqual(await shown(), { type: 'image/png', width: THUMB_WIDTH, full: false });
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
      const wasm = env.server.requests.slice(from).filter((r) => r.startsWith('/vossamir.wasm?')).pop();
      assert.deepEqual(asked(), [`/vossamir-zip.js${wasm.slice(wasm.indexOf('?'))}`]);
      assert.equal(await wouldAsk(page), false, 'all were taken');
      assert.deepEqual(errors, []);
      await page.close();
    });

    it('two tabs of the page never hand out the same name: each capture reads the stored number', async () => {
      const one = await openGame(env);
      const two = await openGame(env);  // both loaded before any capture, so neither forgets the other's
      const names = [];
      for (const game of [one, two, one, two]) {
        await game.page.bringToFront();  // a tab out of sight does not turn
        names.push((await captured(game.page, () => game.page.keyboard.press('F12'))).name);
      }
      assert.deepEqual(names, ['screenshot000.png', 'screenshot001.png', 'screenshot002.png', 'screenshot003.png']);
      assert.deepEqual([...one.errors, ...two.errors], []);
      await one.page.close();
      await two.page.close();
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

      // The span the recording covered, by the page's clock: the wait for its
      // file after the stop, longer on a busy machine, is no part of it.
      await watchRecording(page);
      await ctrlF12(page);
      await turns(page, 150);
      const rec = await captured(page, () => ctrlF12(page));
      const times = await page.evaluate(() => window.recordingTimes);
      assert.deepEqual(times.map((t) => t.on), [true, false]);
      const seconds = (times[1].at - times[0].at) / 1000;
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
      await startRecording(page, log);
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
        await waitInPage(page, (l) => document.querySelector('#record .label').textContent === l, 'Stop recording',
          20000, 'the Record button never said it records');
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

    it('the Record button counts seconds while recording and stops counting when it stops', async () => {
      const { page, errors } = await openGame(env);
      const seconds = () => page.$eval('#record .seconds', (e) => e.textContent);
      // Every text the button's seconds are given, in order.
      await page.evaluate(() => {
        window.secondsWritten = [];
        new MutationObserver((records) => records.forEach((r) => r.addedNodes.forEach((n) =>
          window.secondsWritten.push(n.textContent)))).observe(document.querySelector('#record .seconds'),
          { childList: true });
      });
      await page.click('#record');
      await waitInPage(page, () => /^[1-9]\d* s$/.test(document.querySelector('#record .seconds').textContent), null,
        20000, 'the Record button never counted a second');
      await captured(page, () => page.click('#record'));
      assert.equal(await recordLabel(page), 'Record');
      // Long enough for a clock left running to tick a few times.
      await page.evaluate(() => new Promise((resolve) => {
        let ticks = 0;
        const t = setInterval(() => {
          if (++ticks < 6) return;
          clearInterval(t);
          resolve();
        }, 250);
      }));
      assert.equal(await seconds(), '', 'the seconds went on after the recording stopped');
      // Each write repaints the bar: the same seconds are not written again.
      const written = await page.evaluate(() => window.secondsWritten);
      assert.ok(written.length > 0, 'the seconds were never written');
      assert.deepEqual(written.filter((t, i) => t === written[i - 1]), [], `written: ${written.join(', ')}`);
      assert.deepEqual(errors, []);
      await page.close();
    });

    it('a key and a button count on from each other', async () => {
      const { page } = await openGame(env);
      const names = [];
      for (const way of [...WAYS, ...WAYS]) names.push((await captured(page, () => way.shot(page))).name);
      assert.deepEqual(names, ['screenshot000.png', 'screenshot001.png', 'screenshot002.png', 'screenshot003.png']);
      await page.close();
    });
  });
});
