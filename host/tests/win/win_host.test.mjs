// The Windows executable: what the build embedded (read from the file) and how it starts under
// wine on a display of its own. run.sh provides the prefix, the wineserver and the Xvfb.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync, chmodSync } from 'node:fs';
import { join } from 'node:path';
import { readPe, iconGroup, versionInfo, RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST } from './pe.mjs';

const build = process.env.KIVO_WIN_BUILD;
const tmp = process.env.KIVO_WIN_TMP;
const prefix = process.env.WINEPREFIX;
const bin = (name) => join(build, 'tests', 'win', name);
const shots = join(build, 'screenshots');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Starts a program under wine; `done` resolves to its exit status and output.
function start(exe, env = {}) {
  const child = spawn('wine', [exe], { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
  let stdout = '', stderr = '';
  child.stdout.on('data', (d) => (stdout += d));
  child.stderr.on('data', (d) => (stderr += d));
  const done = new Promise((resolve) => child.on('exit', (code) => resolve({ code, stdout, stderr })));
  return { child, done };
}

function xdotool(...args) {
  return spawnSync('xdotool', args, { encoding: 'utf8' }).stdout.trim();
}

async function waitForWindow(title, ms = 30000) {
  for (const until = Date.now() + ms; Date.now() < until; await sleep(200)) {
    const id = xdotool('search', '--name', `^${title}$`).split('\n')[0];
    if (id) return id;
  }
  throw new Error(`no window titled "${title}" within ${ms} ms`);
}

function reg(...args) {
  const r = spawnSync('wine', ['reg', ...args, '/f'], { encoding: 'utf8' });
  if (r.status !== 0 && args[0] === 'add') throw new Error(`wine reg ${args.join(' ')}: ${r.stderr}`);
}

const withTimeout = (promise, ms, what) =>
  Promise.race([promise, sleep(ms).then(() => { throw new Error(`${what}: no exit within ${ms} ms`); })]);

test('the executable: GUI subsystem, 1 MiB main stack, version, icon group and manifest', () => {
  const pe = readPe(bin('kivo-win.exe'));
  assert.equal(pe.subsystem, 2, 'Windows GUI subsystem');
  assert.equal(pe.stackReserve, 0x100000);

  const version = versionInfo(pe.resource(RT_VERSION, 1));
  assert.deepEqual(version.strings, {
    CompanyName: 'korvelhub', FileDescription: 'Kivo', FileVersion: '0.1.0', ProductName: 'Kivo', ProductVersion: '0.1.0',
  });
  assert.equal(version.fixed, '0.1.0.0');

  const group = iconGroup(pe.resource(RT_GROUP_ICON, 32512));
  assert.deepEqual(group.map((i) => i.width).sort((a, b) => a - b), [16, 24, 32, 48, 64, 256]);
  for (const icon of group) {
    assert.equal(icon.width, icon.height);
    assert.equal(icon.bits, 32, `${icon.width} px is 32-bit`);
    assert.ok(pe.ids(RT_ICON).includes(icon.id), `image ${icon.id} of the group is embedded`);
  }

  const manifest = pe.resource(RT_MANIFEST, 1).toString('utf8');
  assert.match(manifest, /name="Microsoft\.Windows\.Common-Controls"[^>]*version="6\.0\.0\.0"/s);
});

test('without a runtime: the "Error" dialog, Return closes it, exit 101 with the failure text; 8 MiB context stack', async () => {
  // +loaddll reports where each library came from: common controls 6 load from the side-by-side store.
  const run = start(bin('kivo-win-stack.exe'), { WINEDEBUG: '+loaddll' });
  const dialog = await waitForWindow('Error');
  await sleep(500);
  mkdirSync(shots, { recursive: true });
  spawnSync('import', ['-window', 'root', join(shots, 'missing-runtime.png')]);
  xdotool('key', '--window', dialog, 'Return');
  const { code, stderr } = await withTimeout(run.done, 20000, 'after Return');
  assert.equal(code, 101);
  assert.match(stderr, /Failed to setup app: could not find the WebView2 Runtime/);
  assert.match(stderr, /context thread stack reservation: 8388608\b/);
  assert.match(stderr, /Loaded L"[^"]*winsxs\\\\[^"]*common-controls_6595b64144ccf1df_6\.0[^"]*\\\\comctl32\.dll"/i);
});

test("the dialog's link opens the download page in the default browser", async () => {
  const capture = join(tmp, 'browser.sh'), opened = join(tmp, 'browser.txt');
  writeFileSync(capture, `#!/bin/sh\nprintf '%s\\n' "$@" >> '${opened}'\n`);
  chmodSync(capture, 0o755);
  reg('add', 'HKCU\\Software\\Wine\\WineBrowser', '/v', 'Browsers', '/d', capture);
  const run = start(bin('kivo-win.exe'));
  try {
    const dialog = await waitForWindow('Error');
    await sleep(500);
    xdotool('key', '--window', dialog, 'Tab'); // from OK to the link
    await sleep(300);
    xdotool('key', '--window', dialog, 'Return');
    for (const until = Date.now() + 15000; !existsSync(opened) && Date.now() < until; ) await sleep(200);
    assert.equal(readFileSync(opened, 'utf8').trim(), 'https://developer.microsoft.com/en-us/microsoft-edge/webview2/');
  } finally {
    run.child.kill();
    await run.done;
  }
});

test('runtime discovery: the variable, the policy and the update registrations', () => {
  const drive = join(prefix, 'drive_c');
  const plant = (folder) => {
    mkdirSync(join(drive, folder), { recursive: true });
    writeFileSync(join(drive, folder, 'msedgewebview2.exe'), '');
  };
  plant('fixed-rt');
  plant('Program Files (x86)/Microsoft/EdgeWebView/Application/120.0.2210.91');
  plant('peruser/121.0.1.0');
  plant('beta/122.0.0.1');
  mkdirSync(join(drive, 'empty'), { recursive: true });

  const machineKey = 'HKLM\\SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}';
  const userKey = 'HKCU\\Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}';
  const betaKey = 'HKLM\\SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}';
  const policyKey = 'HKLM\\Software\\Policies\\Microsoft\\Edge\\WebView2\\BrowserExecutableFolder';
  const clear = () => [machineKey, userKey, betaKey, policyKey].forEach((k) => reg('delete', k));
  const probe = (env = {}) =>
    spawnSync('wine', [bin('discovery_probe_win.exe')], { env: { ...process.env, ...env }, encoding: 'utf8' }).stdout.trim();

  const cases = [
    { name: 'nothing installed', expect: /^none could not find the WebView2 Runtime$/ },
    { name: 'the variable', env: { WEBVIEW2_BROWSER_EXECUTABLE_FOLDER: 'C:\\fixed-rt' },
      expect: /^found C:\\fixed-rt\|\|WEBVIEW2_BROWSER_EXECUTABLE_FOLDER$/ },
    { name: 'the variable naming a folder without the runtime wins and fails',
      setup: () => reg('add', machineKey, '/v', 'pv', '/d', '120.0.2210.91'),
      env: { WEBVIEW2_BROWSER_EXECUTABLE_FOLDER: 'C:\\empty' }, expect: /^none no WebView2 runtime in C:\\empty/ },
    { name: 'per-machine registration', setup: () => reg('add', machineKey, '/v', 'pv', '/d', '120.0.2210.91'),
      expect: /^found C:\\Program Files \(x86\)\\Microsoft\\EdgeWebView\\Application\\120\.0\.2210\.91\|120\.0\.2210\.91\|registered runtime \(machine\)$/ },
    { name: 'an uninstalled registration (0.0.0.0) counts as none',
      setup: () => reg('add', machineKey, '/v', 'pv', '/d', '0.0.0.0'), expect: /^none / },
    { name: 'a registration whose folder is gone counts as none',
      setup: () => reg('add', machineKey, '/v', 'pv', '/d', '99.0.0.1'), expect: /^none / },
    { name: 'per-user registration with its location',
      setup: () => { reg('add', userKey, '/v', 'pv', '/d', '121.0.1.0'); reg('add', userKey, '/v', 'location', '/d', 'C:\\peruser'); },
      expect: /^found C:\\peruser\\121\.0\.1\.0\|121\.0\.1\.0\|registered runtime \(user\)$/ },
    { name: 'the runtime before a preview channel',
      setup: () => {
        reg('add', machineKey, '/v', 'pv', '/d', '120.0.2210.91');
        reg('add', betaKey, '/v', 'pv', '/d', '122.0.0.1'); reg('add', betaKey, '/v', 'location', '/d', 'C:\\beta');
      },
      expect: /registered runtime \(machine\)$/ },
    { name: 'preview channels first when the preference asks',
      setup: () => {
        reg('add', machineKey, '/v', 'pv', '/d', '120.0.2210.91');
        reg('add', betaKey, '/v', 'pv', '/d', '122.0.0.1'); reg('add', betaKey, '/v', 'location', '/d', 'C:\\beta');
      },
      env: { WEBVIEW2_RELEASE_CHANNEL_PREFERENCE: '1' }, expect: /^found C:\\beta\\122\.0\.0\.1\|122\.0\.0\.1\|registered beta/ },
    { name: 'the browser-folder policy for every program', setup: () => reg('add', policyKey, '/v', '*', '/d', 'C:\\fixed-rt'),
      expect: /^found C:\\fixed-rt\|\|BrowserExecutableFolder policy$/ },
  ];
  for (const c of cases) {
    clear();
    c.setup?.();
    assert.match(probe(c.env), c.expect, c.name);
  }
  clear();
  rmSync(join(drive, 'fixed-rt'), { recursive: true, force: true });
});
