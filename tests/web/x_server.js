// Xvfb started with -displayfd, for the browser that needs a display: it
// writes its display number once it accepts clients, so no number is guessed.
'use strict';

const { spawn } = require('node:child_process');

// The display (":N") and stop(); screen as Xvfb takes it ("WxHxD").
function startXServer(screen, timeout = 20000) {
  const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', screen, '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  // A test run that ends early leaves no server behind.
  const orphaned = () => child.kill('SIGKILL');
  process.on('exit', orphaned);
  child.once('exit', () => process.off('exit', orphaned));
  const stop = () => new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) return resolve();
    const kill = setTimeout(() => child.kill('SIGKILL'), 5000);
    child.once('exit', () => {
      clearTimeout(kill);
      resolve();
    });
    child.kill('SIGTERM');
  });
  return new Promise((resolve, reject) => {
    let number = '';
    const fail = (why) => {
      clearTimeout(timer);
      stop().then(() => reject(new Error(why)));
    };
    const timer = setTimeout(() => fail('Xvfb did not report a display in time'), timeout);
    child.on('error', (e) => fail(`Xvfb did not start (is it installed?): ${e.message}`));
    child.stdio[3].on('data', (data) => {
      number += data;
      if (!number.includes('\n')) return;
      clearTimeout(timer);
      child.stdio[3].destroy();
      resolve({ display: `:${number.trim()}`, stop });
    });
    child.stdio[3].on('end', () => {
      if (!number.includes('\n')) fail('Xvfb ended before reporting a display');
    });
  });
}

module.exports = { startXServer };
