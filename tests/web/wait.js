// The web tests' one bounded wait: a condition polled until it holds, or a
// failure that says what never came and how long it was waited for.
'use strict';

// How often a condition is asked again, in the test and in the page.
const INTERVAL = 50;

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Until fn() (maybe async) gives a truthy value, which is returned; after
// timeout ms, an error with `what` (a string, or a function called then, so
// that it can tell what was last seen).
async function waitFor(fn, { timeout = 20000, interval = INTERVAL, what }) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await fn();
    if (value) return value;
    if (Date.now() > end) throw new Error(`${typeof what === 'function' ? what() : what} (waited ${timeout} ms)`);
    await pause(interval);
  }
}

module.exports = { INTERVAL, waitFor };
