// `make serve-web`'s server (scripts/serve-web): the page's own files from the
// zip and nothing else of the build directory, on 127.0.0.1 only, and a port
// in use said in one line.
'use strict';

const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const net = require('node:net');
const path = require('node:path');
const { after, before, describe, it } = require('node:test');

const ROOT = path.join(__dirname, '..', '..');
const WEB_DIR = process.env.VOSSAMIR_WEB_DIR || path.join(ROOT, 'build', 'web');
const SCRIPT = path.join(ROOT, 'scripts', 'serve-web');
const ZIP = path.join(WEB_DIR, 'vossamir-web.zip');

// The server on `port` (0: any free one); resolves once it says where it is.
function start(port) {
  const child = spawn(SCRIPT, [ZIP, String(port)], { stdio: ['ignore', 'pipe', 'pipe'] });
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
  { path: '/vossamir.js?v=1', status: 200, type: /^text\/javascript/ },
  { path: '/vossamir.wasm', status: 200, type: /^application\/wasm$/ },
  { path: '/vossamir-gif.js', status: 200, type: /^text\/javascript/ },
  { path: '/vossamir-zip.js', status: 200, type: /^text\/javascript/ },
  { path: '/CMakeCache.txt', status: 404 },
  { path: '/build.ninja', status: 404 },
  { path: '/vossamir-web.zip', status: 404 },
  { path: '/CMakeFiles/', status: 404 },
  { path: '/%2e%2e/CMakeLists.txt', status: 404 },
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
});
