// A folder served on a free port of 127.0.0.1 under one base path, as a
// static host would: its files by name under the base, index.html for the
// base itself, 404 for anything else. It keeps the paths asked for, and a
// test may answer the next request for one file itself (or hold it back).
// `extra` adds test pages: a name and the file it serves; `headers` are sent
// with every file (a Content-Security-Policy, say).
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };

function serve(dir, { base = '/', extra = {}, headers = {} } = {}) {
  const requests = [];
  const intercepts = new Map();
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    requests.push(url.pathname + url.search);
    const rest = url.pathname.startsWith(base) ? url.pathname.slice(base.length) : null;
    const name = rest === '' ? 'index.html' : rest;
    if (name === null || name.includes('/')) {
      res.writeHead(404);
      res.end();
      return;
    }
    fs.readFile(Object.hasOwn(extra, name) ? extra[name] : path.join(dir, name), (err, data) => {
      const type = TYPES[path.extname(name)] || 'application/octet-stream';
      const intercept = intercepts.get(name);
      if (intercept) {
        intercepts.delete(name);
        intercept({ req, res, data: err ? null : data, type });
        return;
      }
      if (err) {
        res.writeHead(404);
        res.end();
        return;
      }
      // Not kept: each test's page asks again, so a test may answer in its place.
      res.writeHead(200, {
        'Content-Type': type, 'Content-Length': data.length, 'Cache-Control': 'no-store', ...headers,
      });
      res.end(data);
    });
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({
        url: `http://127.0.0.1:${server.address().port}${base}`,
        requests,
        // The next request for file `name` goes to answer({ req, res, data, type }),
        // data being the file's bytes (null if there is none).
        intercept(name, answer) {
          intercepts.set(name, answer);
        },
        close: () => {
          server.closeAllConnections();
          server.close();
        },
      });
    });
  });
}

// The next request for file `name` held: the response's head and its first
// `part` bytes at once, the rest (with `tail` after the file) on release().
// `asked` resolves, with the body's length, once the request has come.
function hold(server, name, { part = 0, tail = '' } = {}) {
  let arrived, release;
  const asked = new Promise((resolve) => { arrived = resolve; });
  const released = new Promise((resolve) => { release = resolve; });
  server.intercept(name, async ({ res, data, type }) => {
    const body = Buffer.concat([data, Buffer.from(tail)]);
    res.writeHead(200, { 'Content-Type': type, 'Content-Length': body.length });
    res.write(body.subarray(0, part));
    arrived(body.length);
    await released;
    res.end(body.subarray(part));
  });
  return { asked, release };
}

module.exports = { serve, hold };
