// Reading the game's picture: its distinct colours, the blocks' and the score
// line's boxes. The game's facts come from the file the C++ tests read
// (tests/support/game_facts.inc). summarize() is self-contained, so that the
// page runs the same code on the frames it presents.
'use strict';

const fs = require('node:fs');
const path = require('node:path');

// FACT(name, n), COLOUR(name, r, g, b) and PLACE(name, x, y), one a line.
function readFacts(file) {
  const facts = {};
  const text = fs.readFileSync(file, 'utf8');
  for (const [, kind, name, list] of text.matchAll(/^(FACT|COLOUR|PLACE)\((\w+),([^)]*)\)/gm)) {
    const v = list.split(',').map(Number);
    facts[name] = kind === 'FACT' ? v[0] : kind === 'PLACE' ? { x: v[0], y: v[1] } : v;
  }
  // A name the file lacks is a clear error here, not a NaN in a test.
  return new Proxy(facts, {
    get(f, name) {
      if (!(name in f)) throw new Error(`${String(name)} is missing from ${file}`);
      return f[name];
    },
  });
}
const F = readFacts(path.join(__dirname, '..', 'support', 'game_facts.inc'));

// The drawing area, in the game's pixels.
const WIDTH = F.kWidth;
const HEIGHT = F.kHeight;

const COLORS = { background: F.kBackground, target: F.kTarget, trap: F.kTrap, ink: F.kInk };

// Where the blocks start, their size, and how far from a block's first pixel
// a press still hits it, either way (so from REACH before it to its last).
const START = { target: F.kTargetStart, trap: F.kTrapStart };
const BLOCK = F.kBlockSize;
const REACH = F.kHitReach;

// The score line: the label's ink columns, the number's first column, the
// rows of the text's cell, and the column from which ink is the number's.
const SCORE_LINE = {
  label: [F.kLabelX, F.kLabelLast], number: F.kValueX, rows: [F.kTextY, F.kTextY + F.kTextSize - 1],
  split: F.kScoreSplit,
};

// The names the game gives its captures, screenshot%03i.png and
// screenrec%03i.gif, and nothing else.
const CAPTURE_NAME = /^(screenshot\d{3}\.png|screenrec\d{3}\.gif)$/;

// What the page's copy of summarize() needs to know.
const FACTS = { COLORS, WIDTH, HEIGHT, SCORE_LINE };

// d: RGBA, WIDTH x HEIGHT, top row first; facts: FACTS.
function summarize(d, facts) {
  const { COLORS: colors, WIDTH: width, HEIGHT: height } = facts;
  const split = facts.SCORE_LINE.split;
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
  for (let y = 0, i = 0; y < height; y++) {
    for (let x = 0; x < width; x++, i += 4) {
      distinct.add((d[i] << 24 | d[i + 1] << 16 | d[i + 2] << 8 | d[i + 3]) >>> 0);
      if (is(i, colors.target)) grow(boxes.target, x, y);
      else if (is(i, colors.trap)) grow(boxes.trap, x, y);
      else if (is(i, colors.ink)) grow(x < split ? boxes.label : boxes.number, x, y);
    }
  }
  const list = [...distinct].map((k) => [k >>> 24, k >> 16 & 255, k >> 8 & 255, k & 255]);
  return { colors: list, ...boxes };
}

// The number's inked width tells the scores the tests reach: 0 and 1.
const DIGIT_WIDTH = { [F.kDigitWidth]: 0, [F.kOneWidth]: 1 };
function scoreShown(s) {
  if (s.number.x0 !== SCORE_LINE.number) return null;
  return DIGIT_WIDTH[s.number.x1 - s.number.x0 + 1] ?? null;
}

// A block's place, or null when it does not show whole.
function blockAt(b) {
  if (b.x1 - b.x0 !== BLOCK - 1 || b.y1 - b.y0 !== BLOCK - 1) return null;
  return { x: b.x0, y: b.y0 };
}

// Whether a press at game pixel (x, y) hits a block whose first pixel is at b.
function hits(b, x, y) {
  return Math.abs(x - b.x) <= REACH && Math.abs(y - b.y) <= REACH;
}

// Whether two boxes span the same pixels (the score's ink may hide some of a
// block's, so their counts may differ).
const sameExtent = (a, b) => a.x0 === b.x0 && a.y0 === b.y0 && a.x1 === b.x1 && a.y1 === b.y1;

// The score that a target hit from 0 leaves, told by the frame after the
// hit's (which still shows the old score). When the same press also lands on
// the trap's new place, the trap sets the score back to 0 and moves the
// target once more after it was drawn, so that frame shows the target moved.
function scoreAfterHit(hit, next) {
  return sameExtent(hit.target, next.target) ? 1 : 0;
}

// The frame in which the target left its first place and the one after it
// (for scoreAfterHit), from a list of frames, or null until both are in it.
function firstMove(list) {
  const i = list.findIndex((f) => {
    const at = blockAt(f.target);
    return !at || at.x !== START.target.x || at.y !== START.target.y;
  });
  return i >= 0 && list.length > i + 1 ? [list[i], list[i + 1]] : null;
}

// How many pixels two boxes share.
function overlap(a, b) {
  const w = Math.min(a.x1, b.x1) - Math.max(a.x0, b.x0) + 1;
  const h = Math.min(a.y1, b.y1) - Math.max(a.y0, b.y0) + 1;
  return w > 0 && h > 0 ? w * h : 0;
}

// How a frame differs from an exact picture of the game: [] when it shows the
// four colours and nothing else, both blocks whole (at `places` when given;
// elsewhere the trap, drawn over the target, may leave only a part of it in
// view), and the score line with `score`.
function frameFaults(s, { places = null, score = 0 } = {}) {
  const faults = [];
  const want = Object.values(COLORS).map((c) => String([...c, 255])).sort();
  const got = s.colors.map(String).sort();
  if (String(got) !== String(want)) faults.push(`colours ${got.join(' / ')}`);
  const apart = s.target.x0 > s.trap.x1 || s.trap.x0 > s.target.x1 || s.target.y0 > s.trap.y1 || s.trap.y0 > s.target.y1;
  const t = s.target, r = s.trap;
  const underTrap = !places && t.n > 0 && t.x1 - t.x0 < BLOCK && t.y1 - t.y0 < BLOCK &&
    t.x0 <= r.x1 + 1 && r.x0 <= t.x1 + 1 && t.y0 <= r.y1 + 1 && r.y0 <= t.y1 + 1;
  for (const name of ['target', 'trap']) {
    const at = blockAt(s[name]);
    if (name === 'target' && !at && underTrap) continue;
    const misplaced = places && at && (at.x !== places[name].x || at.y !== places[name].y);
    // The score line is drawn over the blocks: its ink may hide a block's pixels, no more than it covers.
    const hidden = at ? overlap(s[name], s.label) + overlap(s[name], s.number) : 0;
    const n = s[name].n;
    if (!at || misplaced || (apart && (n > BLOCK * BLOCK || n < BLOCK * BLOCK - hidden))) {
      faults.push(`${name} ${JSON.stringify(s[name])}`);
    }
  }
  const b = s.label;
  if (b.x0 !== SCORE_LINE.label[0] || b.x1 !== SCORE_LINE.label[1] || b.y0 < SCORE_LINE.rows[0] ||
      b.y1 > SCORE_LINE.rows[1]) {
    faults.push(`label ${JSON.stringify(b)}`);
  }
  const n = s.number;
  if (scoreShown(s) !== score || n.y0 < SCORE_LINE.rows[0] || n.y1 > SCORE_LINE.rows[1]) {
    faults.push(`score ${score}: ${JSON.stringify(n)}`);
  }
  return faults;
}

// How a frame differs from the game's first one.
const firstFrameFaults = (s) => frameFaults(s, { places: START, score: 0 });

module.exports = {
  FACTS, WIDTH, HEIGHT, COLORS, START, BLOCK, REACH, SCORE_LINE, CAPTURE_NAME,
  summarize, scoreShown, scoreAfterHit, firstMove, sameExtent, blockAt, hits, frameFaults, firstFrameFaults,
};
