// The web back-end in each browser: keys by their place on the keyboard, held
// ones let go when the window loses the focus, its event queue keeps a press
// that a cursor move follows before the next processing, the page's Record button
// leaves Left Control as the keyboard has it, and a lost WebGL context comes
// back with the current picture.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { describe, it } = require('node:test');

const { watchHanded } = require('./boundary');
const {
  eachBrowser, openGame, frames, logged, lookUntil, turns, waitInPage, waitFor, watchRecording,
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
// With again, the key is let go away from the window and pressed anew there.
const KEY_ROWS = [
  { hold: 'ControlLeft', blur: false, gives: 'recording' },
  { hold: 'ControlRight', blur: false, gives: 'screenshot' },
  { hold: 'ControlLeft', blur: true, gives: 'screenshot' },
  { hold: 'ControlLeft', blur: true, again: true, gives: 'recording' },
];

// What F12 started from log line `from` on: a screenshot or a recording.
function whatF12Gave(page, log, from) {
  return waitFor(async () => {
    if (await page.evaluate(() => window.recordingNow)) return 'recording';
    return log.slice(from).some((l) => /Screenshot ready: /.test(l)) && 'screenshot';
  }, { what: () => `F12 gave nothing: ${log.slice(from).join(' | ')}` });
}

// The core's key codes by name, from its header (KEY_x) and, for those it
// does not name, GLFW's (GLFW_KEY_x), whose codes the core takes; where both
// name a key they must agree.
const GLFW_HEADER = '/usr/include/GLFW/glfw3.h';
function coreKeyCodes() {
  const read = (file, prefix) => Object.fromEntries([...fs.readFileSync(file, 'utf8')
    .matchAll(new RegExp(`\\b${prefix}([A-Z0-9_]+)\\s*=?\\s+(-?\\d+)\\b`, 'g'))].map((m) => [m[1], Number(m[2])]));
  const rlite = read(path.join(__dirname, '..', '..', 'rlite', 'include', 'raylib.h'), 'KEY_');
  const glfw = read(GLFW_HEADER, 'GLFW_KEY_');
  for (const [name, code] of Object.entries(rlite)) {
    if (name in glfw) assert.equal(code, glfw[name], `KEY_${name} differs from GLFW's`);
  }
  return { ...glfw, ...rlite };
}

// Each KeyboardEvent.code and the name the headers give its key. The keys
// (codes above 0; NULL and UNKNOWN are none) that no browser reports:
// WORLD_2 (no code is "non-US #2") and F25.
const CODE_NAMES = {
  Space: 'SPACE', Quote: 'APOSTROPHE', Comma: 'COMMA', Minus: 'MINUS', Period: 'PERIOD', Slash: 'SLASH',
  Semicolon: 'SEMICOLON', Equal: 'EQUAL', BracketLeft: 'LEFT_BRACKET', Backslash: 'BACKSLASH',
  BracketRight: 'RIGHT_BRACKET', Backquote: 'GRAVE_ACCENT', IntlBackslash: 'WORLD_1',
  Escape: 'ESCAPE', Enter: 'ENTER', Tab: 'TAB', Backspace: 'BACKSPACE', Insert: 'INSERT', Delete: 'DELETE',
  ArrowRight: 'RIGHT', ArrowLeft: 'LEFT', ArrowDown: 'DOWN', ArrowUp: 'UP', PageUp: 'PAGE_UP',
  PageDown: 'PAGE_DOWN', Home: 'HOME', End: 'END', CapsLock: 'CAPS_LOCK', ScrollLock: 'SCROLL_LOCK',
  NumLock: 'NUM_LOCK', PrintScreen: 'PRINT_SCREEN', Pause: 'PAUSE',
  NumpadDecimal: 'KP_DECIMAL', NumpadDivide: 'KP_DIVIDE', NumpadMultiply: 'KP_MULTIPLY',
  NumpadSubtract: 'KP_SUBTRACT', NumpadAdd: 'KP_ADD', NumpadEnter: 'KP_ENTER', NumpadEqual: 'KP_EQUAL',
  ShiftLeft: 'LEFT_SHIFT', ControlLeft: 'LEFT_CONTROL', AltLeft: 'LEFT_ALT', MetaLeft: 'LEFT_SUPER',
  OSLeft: 'LEFT_SUPER', ShiftRight: 'RIGHT_SHIFT', ControlRight: 'RIGHT_CONTROL', AltRight: 'RIGHT_ALT',
  MetaRight: 'RIGHT_SUPER', OSRight: 'RIGHT_SUPER', ContextMenu: 'MENU',
  ...Object.fromEntries([...'ABCDEFGHIJKLMNOPQRSTUVWXYZ'].map((c) => [`Key${c}`, c])),
  ...Object.fromEntries([...'0123456789'].flatMap((d) => [[`Digit${d}`, d], [`Numpad${d}`, `KP_${d}`]])),
  ...Object.fromEntries(Array.from({ length: 24 }, (_, i) => [`F${i + 1}`, `F${i + 1}`])),
};
const UNREPORTED = ['F25', 'WORLD_2'];

// Keys with no code, as some virtual keyboards send them: the key they name
// (and where it is), and the code whose key it is.
const KEY_ROWS_WITHOUT_CODE = [
  { key: 'a', code: 'KeyA' }, { key: 'Z', code: 'KeyZ' }, { key: '7', code: 'Digit7' },
  { key: '7', location: 3, code: 'Numpad7' }, { key: ' ', code: 'Space' }, { key: '-', code: 'Minus' },
  { key: '-', location: 3, code: 'NumpadSubtract' }, { key: '`', code: 'Backquote' },
  { key: '\\', code: 'Backslash' }, { key: "'", code: 'Quote' },
  { key: 'Enter', code: 'Enter' }, { key: 'Enter', location: 3, code: 'NumpadEnter' },
  { key: 'ArrowLeft', code: 'ArrowLeft' }, { key: 'F12', code: 'F12' }, { key: 'F24', code: 'F24' },
  { key: 'Shift', location: 1, code: 'ShiftLeft' }, { key: 'Shift', location: 2, code: 'ShiftRight' },
  { key: 'Control', location: 1, code: 'ControlLeft' }, { key: 'Meta', location: 2, code: 'MetaRight' },
];

// Dispatched on the window, as the browser does, pressed and let go: what the
// page handed on for each (the events' init, and `keyCode` set on them).
function handedFor(page, rows) {
  return page.evaluate((list) => list.map(({ keyCode, ...init }) => {
    window.handed = [];
    for (const type of ['keydown', 'keyup']) {
      const e = new KeyboardEvent(type, { bubbles: true, cancelable: true, ...init });
      if (keyCode !== undefined) Object.defineProperty(e, 'keyCode', { value: keyCode });
      window.dispatchEvent(e);
    }
    return window.handed;
  }), rows);
}

// On the window, as the browser sends it: a key pressed or let go.
const send = (page, type, code) => page.evaluate((t, c) => {
  window.dispatchEvent(new KeyboardEvent(t, { code: c, key: c, bubbles: true, cancelable: true }));
}, type, code);

eachBrowser((env) => {
  describe('the keyboard', () => {
    for (const row of KEY_ROWS) {
      const lost = row.blur ? `, the window's focus lost${row.again ? ', let go elsewhere and pressed again' : ''},` : '';
      it(`${row.hold} held${lost} then F12: a ${row.gives}`, async () => {
        const game = await openGame(env);
        const { page, log } = game;
        await watchRecording(page);
        await page.keyboard.down(row.hold);
        await turns(page, 3);
        // The window's own blur: the key's release will not come to the page.
        if (row.blur) await page.evaluate(() => window.dispatchEvent(new FocusEvent('blur')));
        if (row.again) {
          // Let go in another window (its keyup kept from the page), then pressed here again.
          await page.evaluate(() => window.addEventListener('keyup', (e) => e.stopImmediatePropagation(),
            { capture: true, once: true }));
          await page.keyboard.up(row.hold);
          await turns(page, 3);
          await page.keyboard.down(row.hold);
          await turns(page, 3);
        }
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

    it('every key the core knows reaches it by its code, as the core names it', async () => {
      const codes = coreKeyCodes();
      const rows = Object.entries(CODE_NAMES).map(([code, name]) => ({ code, want: codes[name] }));
      const known = new Set(rows.map((r) => r.want));
      assert.deepEqual(Object.keys(codes).filter((n) => codes[n] > 0 && !known.has(codes[n])).sort(), UNREPORTED,
        'keys of the core that no code reaches');
      const game = await openGame(env);
      await watchHanded(game.page, { pass: false });
      const handed = await handedFor(game.page, rows.map(({ code }) => ({ code, key: 'Unidentified' })));
      rows.forEach((row, i) => {
        assert.deepEqual(handed[i], [['key', row.want, 1], ['key', row.want, 0]], row.code);
      });
      await game.page.close();
    });

    it('a key with no code reaches the core as the key it names', async () => {
      const codes = coreKeyCodes();
      const game = await openGame(env);
      await watchHanded(game.page, { pass: false });
      const handed = await handedFor(game.page, KEY_ROWS_WITHOUT_CODE.map(({ key, location = 0 }) =>
        ({ code: '', key, location })));
      KEY_ROWS_WITHOUT_CODE.forEach((row, i) => {
        const want = codes[CODE_NAMES[row.code]];
        assert.deepEqual(handed[i], [['key', want, 1], ['key', want, 0]], JSON.stringify(row));
      });
      await game.page.close();
    });

    it('composition input is no game key', async () => {
      const game = await openGame(env);
      await watchHanded(game.page, { pass: false });
      const handed = await handedFor(game.page, [
        { code: 'KeyA', key: 'a', isComposing: true },
        { code: 'KeyA', key: 'Process', keyCode: 229 },
        { code: 'KeyA', key: 'a' },
      ]);
      const a = coreKeyCodes().A;
      assert.deepEqual(handed, [[], [], [['key', a, 1], ['key', a, 0]]]);
      await game.page.close();
    });

    // The keys kept from the browser on the canvas keep their meaning elsewhere.
    it('Space on the focused Screenshot button presses it, and reaches the game too', async () => {
      const game = await openGame(env);
      const { page, log } = game;
      await watchHanded(page);
      await page.focus('#screenshot');
      await page.keyboard.press(' ');
      await logged(log, /Screenshot ready: screenshot000\.png/, 'the button\'s screenshot');
      const space = coreKeyCodes().SPACE;
      assert.deepEqual(await page.evaluate(() => window.handed), [['key', space, 1], ['key', space, 0]]);
      assert.deepEqual(game.errors, []);
      await page.close();
    });

    // macOS sends no keyup for a key let go while Command is held.
    it('Meta held, F12 pressed and its release lost, Meta let go: the next F12 is a press', async () => {
      const game = await openGame(env);
      const { page, log } = game;
      await send(page, 'keydown', 'MetaLeft');
      await send(page, 'keydown', 'F12');
      await logged(log, /Screenshot ready: screenshot000\.png/, 'the first screenshot');
      await send(page, 'keyup', 'MetaLeft');
      await turns(page, 3);
      await send(page, 'keydown', 'F12');
      await send(page, 'keyup', 'F12');
      await logged(log, /Screenshot ready: screenshot001\.png/, 'the screenshot of the next F12');
      assert.deepEqual(game.errors, []);
      await page.close();
    });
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

  describe('the mouse\'s side buttons', () => {
    // The core's buttons 3 and 4, as GLFW's fourth and fifth.
    for (const [button, core] of [['back', 3], ['forward', 4]]) {
      it(`the ${button} button pressed and let go on the field is the core's button ${core}`, async () => {
        const game = await openGame(env);
        const { page } = game;
        const at = await game.moveTo(GROUND.x, GROUND.y);
        await watchHanded(page);
        await page.mouse.down({ button });
        await page.mouse.up({ button });
        await waitInPage(page, () => window.handed.filter(([what]) => what === 'button').length >= 2, null, 20000,
          'no button was handed on');
        assert.deepEqual(await page.evaluate(() => window.handed.filter(([what]) => what === 'button')),
          [['button', core, 1], ['button', core, 0]], JSON.stringify(at));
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
