// What the page hands the core, seen in the page: the back-end's key and
// button calls (Module's _VossamirWebKey and _VossamirWebButton, which the
// page's listeners call through it) wrapped, each call kept in
// window.handed as [what, code, down]. With pass false they stop there, so a
// test may press Escape or F12 without the core acting on them.
'use strict';

// In the page (or the game's frame) once the game runs.
function watchHanded(frame, { pass = true } = {}) {
  return frame.evaluate((passing) => {
    window.handed = [];
    window.handing = passing;
    for (const [name, what] of [['_VossamirWebKey', 'key'], ['_VossamirWebButton', 'button']]) {
      // Emscripten's export binds itself in Module at its first call, over
      // this wrapper: the wrapper goes back, over what it bound.
      let original = window.Module[name];
      const wrapper = (code, down) => {
        window.handed.push([what, code, down]);
        if (!window.handing) return;
        original(code, down);
        if (window.Module[name] !== wrapper) {
          original = window.Module[name];
          window.Module[name] = wrapper;
        }
      };
      window.Module[name] = wrapper;
    }
  }, pass);
}

module.exports = { watchHanded };
