// Xvfb for the browser that needs a display, started through the C++ tests'
// launcher (tests/support/xvfb_launcher.cpp), so that both take the server's
// arguments from one place. It prints the display once Xvfb accepts clients
// and stops the server when its standard input ends, also when this process
// is gone.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');

const LAUNCHER = process.env.VOSSAMIR_XVFB_LAUNCHER ??
  path.join(__dirname, '..', '..', 'build', 'dev', 'tests', 'support', 'xvfb_launcher');

// The display (":N") and stop(); screen as Xvfb takes it ("WxHxD"). Within
// the launcher's own bound of 30 s for Xvfb to start.
function startXServer(screen, timeout = 40000) {
  if (!fs.existsSync(LAUNCHER)) {
    return Promise.reject(new Error(`no Xvfb launcher at ${LAUNCHER}: build it (cmake --build --preset dev) ` +
      'or name it in VOSSAMIR_XVFB_LAUNCHER'));
  }
  const child = spawn(LAUNCHER, ['--screen', screen], { stdio: ['pipe', 'pipe', 'pipe'] });
  let why = '';
  child.stderr.on('data', (data) => { why += data; });
  const stop = () => new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) return resolve();
    // The launcher stops Xvfb within its own bound of 10 s; Xvfb dies with it if killed.
    const kill = setTimeout(() => child.kill('SIGKILL'), 15000);
    child.once('exit', () => {
      clearTimeout(kill);
      resolve();
    });
    child.stdin.end();
  });
  return new Promise((resolve, reject) => {
    let line = '';
    const fail = (what) => {
      clearTimeout(timer);
      stop().then(() => reject(new Error(`${what}${why ? `: ${why.trim()}` : ''}`)));
    };
    const timer = setTimeout(() => fail('the Xvfb launcher did not report a display in time'), timeout);
    child.on('error', (e) => fail(`the Xvfb launcher did not start: ${e.message}`));
    child.stdout.on('data', (data) => {
      line += data;
      if (!line.includes('\n')) return;
      clearTimeout(timer);
      resolve({ display: line.trim(), stop });
    });
    child.stdout.on('end', () => {
      if (!line.includes('\n')) fail('the Xvfb launcher ended before reporting a display');
    });
  });
}

module.exports = { startXServer };
