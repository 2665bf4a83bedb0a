// `make serve-web`'s server (scripts/serve-web): the page's own files from the
// zip and nothing else of the build directory, each compressed only for a
// client that asks for it, on 127.0.0.1 only; a port in use and a stale
// compressed file each said in one line.
'use strict';

const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { after, before, describe, it } = require('node:test');
const { unzipSync } = require('fflate');

const ROOT = path.join(__dirname, '..', '..');
const WEB_DIR = process.env.VOSSAMIR_WEB_DIR || path.join(ROOT, 'build', 'web');
const SCRIPT = path.join(ROOT, 'scripts', 'serve-web');
const ZIP = path.join(WEB_DIR, 'vossamir-web.zip');

// The server on `port` (0: any free one); resolves once it says where it is.
function start(port, zip = ZIP) {
  const child = spawn(SCRIPT, [zip, String(port)], { stdio: ['ignore', 'pipe', 'pipe'] });
  const out = { stdout: '', stderr: '' };
  child.stdout.on('data', (d) => { out.stdout += d; });
  child.stderr.on('data', (d) => { out.stderr += d; });
  const ended = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  const listening = new Promise((resolve, reject) => {
    child.stdout.on('data', () => {
      const m = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(out.stdout);
      if (m) resolve(Number(m[1]));
    });
    ended.then((code) => reject(new Error(`serve-web ended with ${code}: ${out.stderr}`)));
  });
  listening.catch(() => {});  // a start that is meant to fail is awaited through `ended`
  return { child, out, ended, listening };
}

const CASES = [
  { path: '/', status: 200, type: /^text\/html/ },
  { path: '/index.html', status: 200, type: /^text\/html/ },
  { path: '/vossamir-wasm.js?v=1', status: 200, type: /^text\/javascript/ },
  { path: '/vossamir.wasm', status: 200, type: /^application\/wasm$/ },
  { path: '/vossamir-gif.js', status: 200, type: /^text\/javascript/ },
  { path: '/vossamir-zip.js', status: 200, type: /^text\/javascript/ },
  { path: '/CMakeCache.txt', status: 404 },
  { path: '/build.ninja', status: 404 },
  { path: '/vossamir-web.zip', status: 404 },
  { path: '/CMakeFiles/', status: 404 },
  { path: '/index.html.br', status: 404 },
  { path: '/vossamir.wasm.gz', status: 404 },
  { path: '/%2e%2e/CMakeLists.txt', status: 404 },
];

// A GET with exactly these headers (fetch would add its own Accept-Encoding
// and decode the answer): status, headers and the body's bytes as sent.
function get(port, name, headers = {}) {
  return new Promise((resolve, reject) => {
    http.get({ host: '127.0.0.1', port, path: `/${name}`, headers }, (res) => {
      const parts = [];
      res.on('data', (d) => parts.push(d));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(parts) }));
    }).on('error', reject);
  });
}

const DECODE = { br: zlib.brotliDecompressSync, gzip: zlib.gunzipSync };

// What a client asks for, and the encoding it is sent (null: the plain file).
const ENCODING_CASES = [
  { accept: undefined, sent: null },
  { accept: '', sent: null },
  { accept: 'identity', sent: null },
  { accept: 'deflate', sent: null },
  { accept: 'gzip', sent: 'gzip' },
  { accept: 'br', sent: 'br' },
  { accept: 'gzip, deflate, br, zstd', sent: 'br' },  // chromium's
  { accept: 'gzip;q=1.0, br;q=0.5', sent: 'gzip' },
  { accept: 'br;q=0, gzip', sent: 'gzip' },
  { accept: 'BR;Q=0, GZIP;Q=0', sent: null },
  { accept: '*', sent: 'br' },
  { accept: 'br;q=0, *;q=0.1', sent: 'gzip' },
];

describe('serve-web', () => {
  let server, port;
  before(async () => {
    server = start(0);
    port = await server.listening;
  });
  after(async () => {
    server.child.kill('SIGINT');
    assert.equal(await server.ended, 0);
  });

  it('serves the page\'s files and nothing else of the build', async () => {
    for (const c of CASES) {
      const res = await fetch(`http://127.0.0.1:${port}${c.path}`);
      await res.arrayBuffer();
      assert.equal(res.status, c.status, c.path);
      if (c.type) assert.match(res.headers.get('content-type'), c.type, c.path);
    }
  });

  it('sends each of the zip\'s files compressed only as the client asks, decoding to its bytes', async () => {
    const files = unzipSync(fs.readFileSync(ZIP));
    const names = Object.keys(files);
    assert.ok(names.includes('vossamir.wasm') && names.includes('index.html'), names.join(' '));
    for (const name of names) {
      for (const c of ENCODING_CASES) {
        const what = `${name}, Accept-Encoding ${JSON.stringify(c.accept)}`;
        const res = await get(port, name, c.accept === undefined ? {} : { 'Accept-Encoding': c.accept });
        assert.equal(res.status, 200, what);
        assert.equal(res.headers['content-encoding'], c.sent ?? undefined, what);
        assert.equal(res.headers.vary, 'Accept-Encoding', what);
        assert.equal(Number(res.headers['content-length']), res.body.length, what);
        const plain = c.sent ? DECODE[c.sent](res.body) : res.body;
        assert.ok(plain.equals(Buffer.from(files[name])), `${what}: not the zip's bytes`);
        if (c.sent) assert.ok(res.body.length < plain.length, `${what}: sent no smaller`);
      }
    }
  });

  it('listens on 127.0.0.1 alone', async () => {
    const refused = await new Promise((resolve) => {
      const s = net.connect(port, '127.0.0.2');
      s.on('connect', () => { s.destroy(); resolve(false); });
      s.on('error', (e) => resolve(e.code === 'ECONNREFUSED'));
    });
    assert.ok(refused, 'another loopback address is answered too');
  });

  it('a port in use: one line on standard error and a failed status', async () => {
    const second = start(port);
    const code = await second.ended;
    assert.notEqual(code, 0);
    assert.equal(second.out.stdout, '');
    const lines = second.out.stderr.trimEnd().split('\n');
    assert.equal(lines.length, 1, second.out.stderr);
    assert.match(lines[0], new RegExp(`^serve-web: .*127\\.0\\.0\\.1:${port}.*in use`));
  });

  it('a compressed file that is not the zip\'s: one line naming it, and no server', async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vossamir-serve-'));
    try {
      for (const name of fs.readdirSync(WEB_DIR)) {
        if (/\.(zip|br|gz)$/.test(name)) fs.copyFileSync(path.join(WEB_DIR, name), path.join(dir, name));
      }
      fs.writeFileSync(path.join(dir, 'vossamir-gif.js.gz'), zlib.gzipSync('an older build'));
      const stale = start(0, path.join(dir, 'vossamir-web.zip'));
      assert.notEqual(await stale.ended, 0);
      assert.equal(stale.out.stdout, '');
      const lines = stale.out.stderr.trimEnd().split('\n');
      assert.equal(lines.length, 1, stale.out.stderr);
      assert.match(lines[0], /^serve-web: .*vossamir-gif\.js\.gz is not vossamir-gif\.js of the zip/);
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
});
