// Reading the game's picture: its distinct colours, the blocks' and the score
// line's boxes. Self-contained, so that the page runs the same code on the
// frames it presents.
'use strict';

const COLORS = {
  background: [245, 245, 245],
  target: [0, 121, 241],
  trap: [230, 41, 55],
  ink: [0, 0, 0],
};

// d: RGBA, 1280 x 720, top row first.
function summarize(d, colors) {
  const box = () => ({ x0: 1e9, y0: 1e9, x1: -1, y1: -1, n: 0 });
  const grow = (b, x, y) => {
    b.n++;
    if (x < b.x0) b.x0 = x;
    if (x > b.x1) b.x1 = x;
    if (y < b.y0) b.y0 = y;
    if (y > b.y1) b.y1 = y;
  };
  const is = (i, c) => d[i] === c[0] && d[i + 1] === c[1] && d[i + 2] === c[2];
  const distinct = new Set();
  const boxes = { target: box(), trap: box(), label: box(), number: box() };
  for (let y = 0, i = 0; y < 720; y++) {
    for (let x = 0; x < 1280; x++, i += 4) {
      distinct.add((d[i] << 24 | d[i + 1] << 16 | d[i + 2] << 8 | d[i + 3]) >>> 0);
      if (is(i, colors.target)) grow(boxes.target, x, y);
      else if (is(i, colors.trap)) grow(boxes.trap, x, y);
      else if (is(i, colors.ink)) grow(x < 705 ? boxes.label : boxes.number, x, y);
    }
  }
  const list = [...distinct].map((k) => [k >>> 24, k >> 16 & 255, k >> 8 & 255, k & 255]);
  return { colors: list, ...boxes };
}

// "0" is 20 pixels wide, "1" 8: enough to tell the scores the tests reach.
function scoreShown(s) {
  if (s.number.x0 !== 710) return null;
  return { 20: 0, 8: 1 }[s.number.x1 - s.number.x0 + 1] ?? null;
}

// A block's place, or null when it does not show whole.
function blockAt(b) {
  if (b.x1 - b.x0 !== 49 || b.y1 - b.y0 !== 49) return null;
  return { x: b.x0, y: b.y0 };
}

module.exports = { COLORS, summarize, scoreShown, blockAt };
