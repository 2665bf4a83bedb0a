// openbox on a test's X server, with a scratch configuration: a desktop as a
// player has one, where a window opened is focused and a panel can take focus.
'use strict';

const { execFileSync, spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { waitFor } = require('./wait');

const CONFIG = (menu) => `<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <desktops><number>1</number></desktops>
  <menu><file>${menu}</file></menu>
</openbox_config>
`;
const MENU = `<?xml version="1.0" encoding="UTF-8"?>
<openbox_menu xmlns="http://openbox.org/3.4/menu"><menu id="root-menu" label="Menu"/></openbox_menu>
`;

// The root window names a window manager (EWMH's check window).
function managed(display) {
  try {
    const out = execFileSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], {
      env: { ...process.env, DISPLAY: display }, stdio: ['ignore', 'pipe', 'ignore'],
    });
    return /window id # 0x[0-9a-f]+/.test(String(out));
  } catch (e) {
    return false;
  }
}

// Resolves to stop() once openbox manages the screen of `display`.
async function startWindowManager(display, timeout = 20000) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vossamir-openbox-'));
  const menu = path.join(dir, 'menu.xml');
  const rc = path.join(dir, 'rc.xml');
  fs.writeFileSync(menu, MENU);
  fs.writeFileSync(rc, CONFIG(menu));
  const env = { ...process.env, DISPLAY: display, XDG_CONFIG_HOME: dir, XDG_CACHE_HOME: dir, XDG_DATA_HOME: dir };
  delete env.SESSION_MANAGER;
  const child = spawn('openbox', ['--sm-disable', '--config-file', rc], { env, stdio: 'ignore' });
  const orphaned = () => child.kill('SIGKILL');
  process.on('exit', orphaned);
  let failed = null;
  child.on('error', (e) => { failed = `openbox did not start (is it installed?): ${e.message}`; });
  child.once('exit', () => {
    process.off('exit', orphaned);
    failed ??= 'openbox ended before it managed the screen';
  });
  const stop = () => new Promise((resolve) => {
    const done = () => {
      fs.rmSync(dir, { recursive: true, force: true });
      resolve();
    };
    if (child.exitCode !== null || child.signalCode !== null || failed) return done();
    child.once('exit', done);
    child.kill('SIGTERM');
  });
  try {
    await waitFor(() => {
      if (failed) throw new Error(failed);
      return managed(display);
    }, { timeout, what: `openbox did not manage ${display}` });
  } catch (e) {
    await stop();
    throw e;
  }
  return stop;
}

module.exports = { startWindowManager };
