// The page's files compressed as a static host serves them: NAME.br and
// NAME.gz beside each, made once at build time at the strongest settings
// (WebPage.cmake runs this after each web link). scripts/serve-web and the
// browser bench take the encodings from here.
//
// usage: node WebCompress.js DIR NAME...
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');

// In the order a server prefers them, as Content-Encoding names them.
const ENCODINGS = [
  {
    name: 'br',
    suffix: '.br',
    encode: (data) => zlib.brotliCompressSync(data, {
      params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11, [zlib.constants.BROTLI_PARAM_SIZE_HINT]: data.length },
    }),
    decode: (data) => zlib.brotliDecompressSync(data),
  },
  {
    name: 'gzip',
    suffix: '.gz',
    encode: (data) => zlib.gzipSync(data, { level: 9 }),
    decode: (data) => zlib.gunzipSync(data),
  },
];

// Each encoding's file written whole under its final name, never half.
function compress(dir, name) {
  const data = fs.readFileSync(path.join(dir, name));
  for (const e of ENCODINGS) {
    const file = path.join(dir, name + e.suffix);
    fs.writeFileSync(`${file}.part`, e.encode(data));
    fs.renameSync(`${file}.part`, file);
  }
}

if (require.main === module) {
  const [dir, ...names] = process.argv.slice(2);
  if (!dir || names.length === 0) {
    console.error('usage: node WebCompress.js DIR NAME...');
    process.exit(2);
  }
  try {
    for (const name of names) compress(dir, name);
  } catch (e) {
    console.error(`WebCompress: ${e.message}`);
    process.exit(1);
  }
}

module.exports = { ENCODINGS };
