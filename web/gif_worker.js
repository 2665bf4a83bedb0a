// The recording worker, vossamir-gif-worker.js in the build: it encodes the
// frames of one recording at a time as a GIF, with the encoder (gifenc, the
// page's module vossamir-gif.js, VossamirGifenc) loaded at the first start
// from the address the start names. Every message carries the page's number
// of its recording; every frame is answered, encoded or not, or the page
// would wait for it for ever.
'use strict';

var gif = null;
var recording = 0;  // the one whose frames it encodes; 0 once it failed or ended
var index = null;   // the frame's colour indices, reused: the encoder has written them out by the next

// The picture's own colours when there are at most 256 of them, as in
// this game; otherwise the encoder's quantizer.
function indexed(rgba) {
  var n = rgba.length >> 2;
  var words = new Uint32Array(rgba.buffer, rgba.byteOffset, n);
  if (!index || index.length !== n) index = new Uint8Array(n);
  var map = new Map();
  var palette = [];
  var last = -1, lastIndex = 0;
  for (var i = 0; i < n; i++) {
    var c = words[i] & 0xffffff;
    if (c !== last) {
      var k = map.get(c);
      if (k === undefined) {
        if (palette.length === 256) {
          var quantized = self.VossamirGifenc.quantize(rgba, 256);
          return { palette: quantized, index: self.VossamirGifenc.applyPalette(rgba, quantized) };
        }
        k = palette.length;
        map.set(c, k);
        palette.push([c & 255, c >> 8 & 255, c >> 16 & 255]);
      }
      last = c;
      lastIndex = k;
    }
    index[i] = lastIndex;
  }
  return { palette: palette, index: index };
}

// Loaded again at the next start where it could not be.
function loadEncoder(url) {
  if (self.VossamirGifenc) return;
  try {
    importScripts(url);
  } catch (e) {
    throw new Error('the GIF encoder could not be loaded (' + e.message + ')');
  }
}

// A repeat is a see-through 1 x 1 frame: the picture before it stays for its delay more.
var SEE_THROUGH = { palette: [[0, 0, 0], [0, 0, 0]], transparent: true, transparentIndex: 0 };

function handle(m) {
  if (m.type === 'start') {
    recording = 0;
    loadEncoder(m.encoder);
    gif = self.VossamirGifenc.GIFEncoder();
    recording = m.recording;
  }
  if (m.recording !== recording) return;  // dropped, ended, or given up
  if (m.type === 'drop') recording = 0;
  if (m.type === 'frame') {
    var frame = indexed(new Uint8Array(m.rgba));
    gif.writeFrame(frame.index, m.width, m.height, { palette: frame.palette, delay: m.delay * 10 });
  }
  for (var i = 0; m.type === 'repeat' && i < m.frames; i++) {
    gif.writeFrame(new Uint8Array(1), 1, 1, Object.assign({ delay: m.delay * 10 }, SEE_THROUGH));
  }
  if (m.type === 'save') {
    recording = 0;
    gif.finish();
    var bytes = gif.bytes();
    postMessage({ type: 'saved', recording: m.recording, name: m.name, bytes: bytes }, [bytes.buffer]);
  }
  if (!recording) {
    gif = null;
    index = null;
  }
}

onmessage = function (e) {
  var m = e.data;
  try {
    handle(m);
  } catch (err) {
    gif = null;
    recording = 0;
    postMessage({ type: 'failed', recording: m.recording, why: err.message || String(err) });
  }
  // The frame's buffer goes back with the answer, for the page's next frame.
  if (m.type === 'frame') postMessage({ type: 'done', recording: m.recording, rgba: m.rgba }, [m.rgba]);
};
