// Runs in a page before it loads, as part of a script of its own: the page
// sets window.Module to each game's Module (a new one for each new game)
// before it makes the game, and the game calls Module.onPresent after each
// frame it presents, while the drawing buffer still holds it.
'use strict';

function hookPresents(onPresent) {
  let module;
  Object.defineProperty(window, 'Module', {
    configurable: true,
    get() { return module; },
    set(m) {
      module = m;
      m.onPresent = onPresent;
    },
  });
}

module.exports = { hookPresents };
