// The page's side of rlite's browser back-end, linked in with --js-library:
// the pointer as the game's mouse, the keyboard as the game's keys, hooks
// for tests and measurements, and captures handed to the page. Recordings
// are encoded on a worker of its own file (web/gif_worker.js,
// vossamir-gif-worker.js), which loads the GIF encoder (gifenc, from
// package-lock.json, the page's module vossamir-gif.js) when the first
// recording starts.
mergeInto(LibraryManager.library, {
  // Mouse, pen and touch as one mouse, from pointer events, so that a touch's
  // emulated mouse events are never counted again. One finger at a time is
  // the left button; its place is reported before its press.
  $VossamirPointer: {
    finger: null,  // the pointerId of the touch that is the mouse
    buttons: 0,    // the mouse's buttons as last reported, DOM bits
    listening: [],

    // The game pixel under the pointer: the canvas's box is its 1280 x 720 pixels scaled.
    place: function(e) {
      var canvas = Module['canvas'];
      var box = canvas.getBoundingClientRect();
      _VossamirWebCursor(Math.floor((e.clientX - box.left) * canvas.width / box.width),
                         Math.floor((e.clientY - box.top) * canvas.height / box.height));
    },

    // Through Module, where a test may watch what the core is handed.
    hand: function(button, down) {
      Module['_VossamirWebButton'](button, down);
    },

    // DOM bit 1 left, 2 right, 4 middle, 8 back, 16 forward; the core's (as
    // GLFW's) 0 left, 1 right, 2 middle, 3 and 4 the side buttons.
    kButtons: 5,
    mouse: function(e) {
      var p = VossamirPointer;
      p.place(e);
      var buttons = e.type === 'pointercancel' ? 0 : e.buttons;
      for (var b = 0; b < p.kButtons; b++) {
        if (((buttons ^ p.buttons) >> b) & 1) p.hand(b, (buttons >> b) & 1);
      }
      p.buttons = buttons;
    },

    touch: function(e) {
      var p = VossamirPointer;
      if (e.type === 'pointerdown' && p.finger === null) {
        p.finger = e.pointerId;
        p.place(e);
        p.hand(0, 1);
      } else if (e.pointerId === p.finger) {
        p.place(e);
        if (e.type === 'pointerup' || e.type === 'pointercancel') {
          p.finger = null;
          p.hand(0, 0);
        }
      }
    },

    on: function(e) {
      var p = VossamirPointer;
      if (e.type === 'pointerdown') {
        // Moves and the release keep coming while it is held outside the canvas.
        try { Module['canvas'].setPointerCapture(e.pointerId); } catch (err) {}
      }
      if (e.pointerType === 'mouse') {
        p.mouse(e);
      } else {
        if (e.cancelable) e.preventDefault();
        p.touch(e);
      }
    },

    // The side buttons are the game's: chromium goes back or forward at their
    // mouseup unless it is cancelled. (Firefox on Linux acts on the press
    // itself and tells the page nothing.)
    side: function(e) {
      if (e.button === 3 || e.button === 4) e.preventDefault();
    },
    kSideEvents: ['mouseup'],
  },

  // The keyboard, from the window's own key events, so that a key reaches the
  // game wherever the focus is on the page; the codes are the core's
  // (raylib's, which are GLFW's), by the key's place (KeyboardEvent.code, or
  // where a virtual keyboard gives none, the key it names). The core drops a
  // press of a key that is down, so repeats go to it as they come. Keys held
  // when the window loses the focus are let go by the core, since their
  // releases will not come then; a page's button taking the focus from the
  // canvas lets nothing go.
  $VossamirKeys: {
    codes: null,  // KeyboardEvent.code -> the core's key code, made at the first listen
    held: {},     // the core's codes pressed and not let go, for Meta's release
    table: function() {
      var codes = {
        Space: 32, Quote: 39, Comma: 44, Minus: 45, Period: 46, Slash: 47, Semicolon: 59, Equal: 61,
        BracketLeft: 91, Backslash: 92, BracketRight: 93, Backquote: 96, IntlBackslash: 161,
        Escape: 256, Enter: 257, Tab: 258, Backspace: 259, Insert: 260, Delete: 261,
        ArrowRight: 262, ArrowLeft: 263, ArrowDown: 264, ArrowUp: 265,
        PageUp: 266, PageDown: 267, Home: 268, End: 269, CapsLock: 280, ScrollLock: 281, NumLock: 282,
        PrintScreen: 283, Pause: 284, NumpadDecimal: 330, NumpadDivide: 331, NumpadMultiply: 332,
        NumpadSubtract: 333, NumpadAdd: 334, NumpadEnter: 335, NumpadEqual: 336,
        ShiftLeft: 340, ControlLeft: 341, AltLeft: 342, MetaLeft: 343, OSLeft: 343,
        ShiftRight: 344, ControlRight: 345, AltRight: 346, MetaRight: 347, OSRight: 347, ContextMenu: 348,
      };
      for (var i = 0; i < 26; i++) codes['Key' + String.fromCharCode(65 + i)] = 65 + i;
      for (var d = 0; d < 10; d++) {
        codes['Digit' + d] = 48 + d;
        codes['Numpad' + d] = 320 + d;
      }
      for (var f = 1; f <= 24; f++) codes['F' + f] = 289 + f;
      return codes;
    },

    // A key with no code, by what it names: characters by the key that types
    // them unshifted, named keys by their names, the keypad's by its place.
    // (Made by a function: the library's objects cannot hold such names.)
    byKey: null,  // made with the table
    keyTable: function() {
      var names = { characters: {}, keypad: {}, sided: { Shift: 'Shift', Control: 'Control', Alt: 'Alt',
        Meta: 'Meta', OS: 'Meta' } };
      var characters = ' \',-./;=[\\]`'.split('');
      ['Space', 'Quote', 'Comma', 'Minus', 'Period', 'Slash', 'Semicolon', 'Equal', 'BracketLeft', 'Backslash',
        'BracketRight', 'Backquote'].forEach(function(name, i) { names.characters[characters[i]] = name; });
      var keypad = './*-+='.split('');
      ['Decimal', 'Divide', 'Multiply', 'Subtract', 'Add', 'Equal'].forEach(function(name, i) {
        names.keypad[keypad[i]] = 'Numpad' + name;
      });
      names.keypad.Enter = 'NumpadEnter';
      return names;
    },
    named: function(e) {
      var names = VossamirKeys.byKey;
      var key = e.key || '';
      var keypad = e.location === KeyboardEvent.DOM_KEY_LOCATION_NUMPAD;
      if (/^[0-9]$/.test(key)) return (keypad ? 'Numpad' : 'Digit') + key;
      if (/^[a-z]$/i.test(key)) return 'Key' + key.toUpperCase();
      if (keypad && names.keypad[key]) return names.keypad[key];
      if (names.characters[key]) return names.characters[key];
      if (names.sided[key]) {
        return names.sided[key] + (e.location === KeyboardEvent.DOM_KEY_LOCATION_RIGHT ? 'Right' : 'Left');
      }
      return key;  // Enter, ArrowLeft, F13 ... are named as their codes
    },

    // The keys kept from the browser, and where: on the canvas, those that
    // would scroll or leave the host's page; anywhere, F12, which opens the
    // browser's tools. By `key`, as the browser acts on it.
    kCanvas: 1,
    kAnywhere: 2,
    kept: null,  // made with the table
    keptTable: function() {
      var k = VossamirKeys;
      var kept = { F12: k.kAnywhere };
      [' ', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'PageUp', 'PageDown', 'Home', 'End',
        'Backspace'].forEach(function(key) { kept[key] = k.kCanvas; });
      return kept;
    },
    keep: function(e) {
      var k = VossamirKeys;
      var where = k.kept[e.key];
      if (where === k.kAnywhere || (where === k.kCanvas && document.activeElement === Module['canvas'])) {
        e.preventDefault();
      }
    },

    // Through Module, where a test may watch what the core is handed.
    hand: function(key, down) {
      Module['_VossamirWebKey'](key, down);
    },

    // Composition input (an IME's) is text, not a game key.
    on: function(e) {
      if (e.isComposing || e.keyCode === 229) return;
      var k = VossamirKeys;
      k.keep(e);
      var key = k.codes[e.code || k.named(e)];
      if (key === undefined) return;
      var down = e.type === 'keydown';
      k.hand(key, down ? 1 : 0);
      if (down) {
        k.held[key] = true;
        return;
      }
      delete k.held[key];
      if (key === k.codes.MetaLeft || key === k.codes.MetaRight) k.metaUp();
    },
    // While Command is held, macOS sends no release of the other keys: at
    // Meta's release those held are let go, so their next press counts.
    // Modifiers keep theirs, which do arrive.
    metaUp: function() {
      var k = VossamirKeys;
      Object.keys(k.held).forEach(function(held) {
        var key = Number(held);
        if (key >= k.codes.ShiftLeft && key <= k.codes.MetaRight) return;
        delete k.held[key];
        k.hand(key, 0);
      });
    },
    blur: function(e) {
      if (e.target !== window) return;
      var k = VossamirKeys;
      Module['_VossamirWebFocusLost']();  // the core lets go of everything held
      k.held = {};
    },
    listening: ['keydown', 'keyup', 'blur'],
    handler: function(type) { return type === 'blur' ? VossamirKeys.blur : VossamirKeys.on; },
  },

  VossamirWebListen__deps: ['$VossamirPointer', '$VossamirKeys'],
  VossamirWebListen: function() {
    var p = VossamirPointer;
    p.finger = null;
    p.buttons = 0;
    p.listening = ['pointerdown', 'pointermove', 'pointerup', 'pointercancel'];
    p.listening.forEach(function(type) { Module['canvas'].addEventListener(type, p.on); });
    p.kSideEvents.forEach(function(type) { Module['canvas'].addEventListener(type, p.side); });
    var k = VossamirKeys;
    if (!k.codes) {
      k.codes = k.table();
      k.kept = k.keptTable();
      k.byKey = k.keyTable();
    }
    k.held = {};
    k.listening.forEach(function(type) { window.addEventListener(type, k.handler(type)); });
  },

  VossamirWebUnlisten__deps: ['$VossamirPointer', '$VossamirKeys'],
  VossamirWebUnlisten: function() {
    var p = VossamirPointer;
    p.listening.forEach(function(type) { Module['canvas'].removeEventListener(type, p.on); });
    p.listening = [];
    p.kSideEvents.forEach(function(type) { Module['canvas'].removeEventListener(type, p.side); });
    var k = VossamirKeys;
    k.listening.forEach(function(type) { window.removeEventListener(type, k.handler(type)); });
  },

  // No WebGL 2 context could be made for the game: the page says why.
  VossamirWebNoContext: function() {
    if (Module['onNoContext']) Module['onNoContext']();
  },

  // A recording runs, or has ended: the page's Record button follows it.
  VossamirWebRecording: function(on) {
    if (Module['onRecording']) Module['onRecording'](on !== 0);
  },

  // After each presented frame, while the drawing buffer still holds it.
  VossamirWebPresented: function() {
    if (Module['onPresent']) Module['onPresent']();
  },
  // The last frame, drawn again as the window goes, for the page to keep.
  VossamirWebLastFrame: function() {
    if (Module['onLastFrame']) Module['onLastFrame'](Module['canvas']);
  },
  // Once per turn of the loop, presented or not.
  VossamirWebTurn: function() {
    Module['turns'] = (Module['turns'] || 0) + 1;
  },

  // The page's modules (cmake/Web.cmake): npm packages built into files of
  // their own, loaded only when first needed, under the page's versioned names.
  $VossamirModules: {
    loading: {},

    // Absolute: the worker started from a blob: has no address to resolve against.
    url: function(file) {
      return new URL(locateFile(file), document.baseURI).href;
    },

    // On the page, once: a promise of the global that the module sets.
    load: function(file, global) {
      var modules = VossamirModules;
      if (!modules.loading[file]) {
        modules.loading[file] = new Promise(function(resolve, reject) {
          var script = document.createElement('script');
          script.src = modules.url(file);
          script.onload = function() { resolve(self[global]); };
          script.onerror = function() {
            delete modules.loading[file];  // the next call tries again
            reject(new Error(file + ' could not be loaded'));
          };
          document.head.appendChild(script);
        });
      }
      return modules.loading[file];
    },
  },

  // The captures as one zip for the page's "Download all", with fflate
  // (vossamir-zip.js) loaded by the first call: Module.zip([{ name, blob }])
  // gives a promise of the zip's Blob. Stored, not deflated: PNG and GIF
  // are compressed already.
  $VossamirZip__deps: ['$VossamirModules'],
  $VossamirZip__postset: "Module['zip'] = function(files) { return VossamirZip.zip(files); };",
  $VossamirZip: {
    kModule: 'vossamir-zip.js',
    zip: function(files) {
      var bytes = Promise.all(files.map(function(f) { return f.blob.arrayBuffer(); }));
      return Promise.all([VossamirModules.load(VossamirZip.kModule, 'VossamirFflate'), bytes]).then(function(got) {
        var entries = {};
        files.forEach(function(f, i) { entries[f.name] = [new Uint8Array(got[1][i]), { level: 0 }]; });
        return new Blob([got[0].zipSync(entries)], { type: 'application/zip' });
      });
    },
  },

  // Screenshots are made at once; a recording's frames are indexed and
  // encoded on a worker, so a capture never holds a frame up. At most
  // kInFlight frames wait for the worker; when it is behind, the core repeats
  // the last frame instead, which keeps the GIF at real speed. Every message
  // carries the page's number of its recording, so what the worker says of an
  // earlier one never counts against the running one.
  $VossamirCapture__deps: ['$VossamirModules', '$VossamirZip'],
  $VossamirCapture: {
    kInFlight: 2,
    kWorker: 'vossamir-gif-worker.js',  // web/gif_worker.js
    kEncoder: 'vossamir-gif.js',        // loaded by the worker at its first start
    worker: null,
    recording: 0,  // the running recording's number, 0 for none
    last: 0,       // the last number given
    inFlight: 0,   // the running recording's frames the worker has not answered
    failed: null,  // why the worker gave the running recording up
    saving: {},    // the recordings the worker is finishing: their file names
    // The running recording's frame buffers the worker has given back: each
    // frame is copied once, into one of these, and moved to the worker and
    // back, so a recording allocates kInFlight pictures, not one a frame.
    pool: [],

    // Each finished file goes to the page, which keeps it until the player takes it.
    hand: function(kind, blob, name) {
      if (!Module['onCapture']) {
        out('WARNING: CAPTURE: ' + kind + ' not kept: the page has no place for ' + name);
        return;
      }
      Module['onCapture'](name, blob);
      out('INFO: CAPTURE: ' + kind + ' ready: ' + name);
    },

    // The next number not handed out, kept per origin, so names never repeat
    // in one browser; null where the browser keeps no storage for the page.
    kNextKey: 'vossamir.nextCapture',
    storage: function() {
      try {
        var s = window.localStorage;
        s.getItem(VossamirCapture.kNextKey);
        return s;
      } catch (e) {
        return null;
      }
    },
    stored: function(s) {
      var n = parseInt(s.getItem(VossamirCapture.kNextKey), 10);
      return n >= 0 ? n : 0;
    },

    // The worker gave a recording up: the core hears of the running one, and
    // stops it; one that was being finished is said to be lost here.
    gaveUp: function(recording, why) {
      var capture = VossamirCapture;
      if (recording === capture.recording) {
        capture.failed = why;
      } else if (recording in capture.saving) {
        out('WARNING: CAPTURE: Recording not saved: ' + capture.saving[recording] + ': ' + why);
      }
      delete capture.saving[recording];
    },

    heard: function(e) {
      var capture = VossamirCapture;
      var m = e.data;
      if (m.type === 'done' && m.recording === capture.recording) {
        capture.inFlight--;
        if (m.rgba && capture.pool.length < capture.kInFlight) capture.pool.push(m.rgba);
      }
      if (m.type === 'failed') capture.gaveUp(m.recording, m.why);
      if (m.type === 'saved') {
        delete capture.saving[m.recording];
        capture.hand('Recording', new Blob([m.bytes], { type: 'image/gif' }), m.name);
      }
      if (capture.closed) capture.quit();
    },

    // Once the window has closed and nothing is being saved: a live worker
    // would keep this game's instance, its memory with it, after a new game
    // has started.
    closed: false,
    quit: function() {
      var capture = VossamirCapture;
      if (!capture.worker || capture.recording || Object.keys(capture.saving).length) return;
      capture.worker.terminate();
      capture.worker = null;
    },

    // The worker died (its file could not be loaded, say): what it held is
    // lost, and the next recording starts another.
    lost: function(e) {
      var capture = VossamirCapture;
      e.preventDefault();
      capture.worker.terminate();
      capture.worker = null;
      var why = 'the GIF worker could not be started' + (e.message ? ' (' + e.message + ')' : '');
      Object.keys(capture.saving).forEach(function(recording) { capture.gaveUp(Number(recording), why); });
      if (capture.recording) capture.gaveUp(capture.recording, why);
      capture.inFlight = 0;
    },

    // From its own file, as the page's other scripts, so a host's
    // `worker-src 'self'` allows it. A frame of no origin (a sandbox without
    // allow-same-origin) may start a worker only from a blob: of its own,
    // which imports the file; the blob's address is needed only to start it.
    start: function() {
      var url = VossamirModules.url(VossamirCapture.kWorker);
      if (self.origin !== 'null') return new Worker(url);
      var source = URL.createObjectURL(new Blob(['importScripts(' + JSON.stringify(url) + ');\n'],
        { type: 'text/javascript' }));
      try {
        return new Worker(source);
      } finally {
        URL.revokeObjectURL(source);
      }
    },

    post: function(message, transfer) {
      var capture = VossamirCapture;
      if (!capture.worker) {
        try {
          capture.worker = capture.start();
        } catch (e) {
          capture.gaveUp(capture.recording, 'the GIF worker could not be started (' + e.message + ')');
          return;
        }
        capture.worker.onmessage = capture.heard;
        capture.worker.onerror = capture.lost;
      }
      message.recording = capture.recording;
      capture.worker.postMessage(message, transfer || []);
    },
  },

  VossamirWebScreenshot__deps: ['$VossamirCapture'],
  VossamirWebScreenshot: function(rgba, width, height, name) {
    var canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    // Kept in the page's own memory: a canvas the GPU draws holds its picture
    // in the GPU process, which keeps the memory after the canvas is gone.
    var ctx = canvas.getContext('2d', { willReadFrequently: true });
    if (!ctx) return 0;
    // A view of the heap, not a copy: putImageData copies it out at once.
    var pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
    ctx.putImageData(new ImageData(pixels, width, height), 0, 0);
    var file = UTF8ToString(name);
    canvas.toBlob(function(blob) {
      canvas.width = canvas.height = 0;  // its picture given back now, not at the next collection
      if (blob) {
        VossamirCapture.hand('Screenshot', blob, file);
      } else {
        out('WARNING: CAPTURE: Screenshot not kept: the browser could not encode ' + file);
      }
    }, 'image/png');
    return 1;
  },

  VossamirWebCaptureFirst__deps: ['$VossamirCapture'],
  VossamirWebCaptureFirst: function() {
    var s = VossamirCapture.storage();
    return s ? VossamirCapture.stored(s) : -1;
  },

  // Never lowered: another page of this browser may have gone further.
  VossamirWebCaptureTook__deps: ['$VossamirCapture'],
  VossamirWebCaptureTook: function(number) {
    var s = VossamirCapture.storage();
    if (!s) return;
    try {
      if (number + 1 > VossamirCapture.stored(s)) s.setItem(VossamirCapture.kNextKey, String(number + 1));
    } catch (e) {}  // a full storage: this page's own counter still goes on
  },

  VossamirWebGifStart__deps: ['$VossamirCapture'],
  VossamirWebGifStart: function() {
    if (typeof Worker === 'undefined') return 0;
    var capture = VossamirCapture;
    capture.recording = ++capture.last;
    capture.inFlight = 0;
    capture.pool = [];
    capture.closed = false;
    capture.failed = null;
    capture.post({ type: 'start', encoder: VossamirModules.url(capture.kEncoder) });
    return 1;
  },

  VossamirWebGifBusy__deps: ['$VossamirCapture'],
  VossamirWebGifBusy: function() {
    return VossamirCapture.inFlight >= VossamirCapture.kInFlight ? 1 : 0;
  },

  VossamirWebGifFrame__deps: ['$VossamirCapture'],
  VossamirWebGifFrame: function(rgba, width, height, delay) {
    var capture = VossamirCapture;
    var size = width * height * 4;
    var buffer = capture.pool.pop();
    if (!buffer || buffer.byteLength !== size) buffer = new ArrayBuffer(size);
    new Uint8Array(buffer).set(HEAPU8.subarray(rgba, rgba + size));
    capture.inFlight++;
    capture.post({ type: 'frame', rgba: buffer, width: width, height: height, delay: delay }, [buffer]);
  },

  VossamirWebGifRepeat__deps: ['$VossamirCapture'],
  VossamirWebGifRepeat: function(frames, delay) {
    VossamirCapture.post({ type: 'repeat', frames: frames, delay: delay });
  },

  VossamirWebGifSave__deps: ['$VossamirCapture'],
  VossamirWebGifSave: function(name) {
    var capture = VossamirCapture;
    var file = UTF8ToString(name);
    capture.saving[capture.recording] = file;
    capture.post({ type: 'save', name: file });
    capture.recording = 0;
    capture.pool = [];
  },

  VossamirWebGifDrop__deps: ['$VossamirCapture'],
  VossamirWebGifDrop: function() {
    VossamirCapture.post({ type: 'drop' });
    VossamirCapture.recording = 0;
    VossamirCapture.pool = [];
  },

  VossamirWebGifClose__deps: ['$VossamirCapture'],
  VossamirWebGifClose: function() {
    VossamirCapture.closed = true;
    VossamirCapture.quit();
  },

  // 1 and the reason in `why` when the encoder gave up on the running recording.
  VossamirWebGifFailed__deps: ['$VossamirCapture'],
  VossamirWebGifFailed: function(why, size) {
    if (VossamirCapture.failed === null) return 0;
    stringToUTF8(VossamirCapture.failed, why, size);
    VossamirCapture.failed = null;
    return 1;
  },
});
