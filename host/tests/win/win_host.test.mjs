// The Windows executable: what the build embedded (read from the file) and how it starts under
// wine on a display of its own. run.sh provides the prefix, the wineserver and the Xvfb.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync, chmodSync } from 'node:fs';
import { dirname, join, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { readPe, iconGroup, versionInfo, RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST } from './pe.mjs';

const build = process.env.KIVO_WIN_BUILD;
const tmp = process.env.KIVO_WIN_TMP;
const prefix = process.env.WINEPREFIX;
const bin = (name) => join(build, 'tests', 'win', name);
const shots = join(build, 'screenshots');
const here = dirname(fileURLToPath(import.meta.url));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Starts a program under wine; `done` resolves to its exit status and output.
function start(exe, env = {}) {
  const child = spawn('wine', [exe], { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
  let stdout = '', stderr = '';
  child.stdout.on('data', (d) => (stdout += d));
  child.stderr.on('data', (d) => (stderr += d));
  const done = new Promise((resolve) => child.on('exit', (code) => resolve({ code, stdout, stderr })));
  return { child, done, stdout: () => stdout };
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
  // Under a loaded machine wine's own start-up now and then fails a call that then works.
  for (let attempt = 1; ; attempt++) {
    const r = spawnSync('wine', ['reg', ...args, '/f'], { encoding: 'utf8' });
    if (r.status === 0 || args[0] !== 'add') return;
    if (attempt === 3) throw new Error(`wine reg ${args.join(' ')}: status ${r.status}, signal ${r.signal}: ${r.stderr}`);
  }
}

// A folder of the wine prefix's drive C that holds a (dummy) runtime executable.
const drive = join(prefix, 'drive_c');
function plant(folder) {
  mkdirSync(join(drive, folder), { recursive: true });
  writeFileSync(join(drive, folder, 'msedgewebview2.exe'), '');
}

/** Runs `exe` with a dummy runtime planted in C:\<folder> and named by the loader variable; both go after `body`. */
async function withPlantedRuntime(folder, exe, env, body) {
  plant(folder);
  const run = start(exe, { WEBVIEW2_BROWSER_EXECUTABLE_FOLDER: `C:\\${folder}`, ...env });
  try {
    return await body(run);
  } finally {
    run.child.kill();
    await run.done;
    rmSync(join(drive, folder), { recursive: true, force: true });
  }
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
  plant('fixed-rt');
  plant('Program Files (x86)/Microsoft/EdgeWebView/Application/120.0.2210.91');
  plant('peruser/121.0.1.0');
  plant('beta/122.0.0.1');
  mkdirSync(join(drive, 'empty'), { recursive: true });

  plant('edge/123.0.0.1');
  const clients = 'HKLM\\SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\';
  const machineKey = clients + '{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}';
  const userKey = 'HKCU\\Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}';
  const betaKey = clients + '{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}';
  const browserKey = clients + '{56EB18F8-B008-4CBD-B6D2-8C97FE7E9062}';
  const policy = (setting) => `HKLM\\Software\\Policies\\Microsoft\\Edge\\WebView2\\${setting}`;
  const policyKey = policy('BrowserExecutableFolder');
  const settings = ['BrowserExecutableFolder', 'UserDataFolder', 'ReleaseChannels', 'ChannelSearchKind',
    'ReleaseChannelPreference', 'UseEdgeView'];
  // One regedit run removes every key a case may have added.
  const unset = join(tmp, 'discovery-unset.reg');
  const long = (k) => k.replace(/^HKLM\\/, 'HKEY_LOCAL_MACHINE\\').replace(/^HKCU\\/, 'HKEY_CURRENT_USER\\');
  writeFileSync(unset, 'REGEDIT4\r\n\r\n' +
    [machineKey, userKey, betaKey, browserKey, ...settings.map(policy)].map((k) => `[-${long(k)}]\r\n`).join('\r\n'));
  const clear = () => spawnSync('wine', ['regedit', '/S', 'Z:' + unset.replaceAll('/', '\\')]);
  const probe = (env = {}) =>
    spawnSync('wine', [bin('discovery_probe_win.exe')], { env: { ...process.env, ...env }, encoding: 'utf8' }).stdout.trim();
  const runtimeAndBeta = () => {
    reg('add', machineKey, '/v', 'pv', '/d', '120.0.2210.91');
    reg('add', betaKey, '/v', 'pv', '/d', '122.0.0.1'); reg('add', betaKey, '/v', 'location', '/d', 'C:\\beta');
  };
  const browser = () => { reg('add', browserKey, '/v', 'pv', '/d', '123.0.0.1'); reg('add', browserKey, '/v', 'location', '/d', 'C:\\edge'); };
  const foundBeta = /^found C:\\beta\\122\.0\.0\.1\|122\.0\.0\.1\|registered beta \(machine\)$/;
  const foundRuntime = /\|registered runtime \(machine\)$/;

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
    { name: 'the runtime before a preview channel', setup: runtimeAndBeta, expect: foundRuntime },
    { name: 'preview channels first when the preference asks', setup: runtimeAndBeta,
      env: { WEBVIEW2_RELEASE_CHANNEL_PREFERENCE: '1' }, expect: foundBeta },
    { name: 'the preference policy, as a number', setup: () => { runtimeAndBeta(); reg('add', policy('ReleaseChannelPreference'), '/v', '*', '/t', 'REG_DWORD', '/d', '1'); },
      expect: foundBeta },
    { name: 'least stable first by the search kind', setup: runtimeAndBeta,
      env: { WEBVIEW2_CHANNEL_SEARCH_KIND: '1' }, expect: foundBeta },
    { name: 'the search kind wins over the preference', setup: runtimeAndBeta,
      env: { WEBVIEW2_CHANNEL_SEARCH_KIND: '0', WEBVIEW2_RELEASE_CHANNEL_PREFERENCE: '1' }, expect: foundRuntime },
    { name: 'the search kind policy for this program by its file name',
      setup: () => { runtimeAndBeta(); reg('add', policy('ChannelSearchKind'), '/v', 'discovery_probe_win.exe', '/t', 'REG_DWORD', '/d', '1'); },
      expect: foundBeta },
    { name: 'only the channels listed', setup: runtimeAndBeta, env: { WEBVIEW2_RELEASE_CHANNELS: '1' }, expect: foundBeta },
    { name: 'a channel list that excludes every installed one', setup: runtimeAndBeta,
      env: { WEBVIEW2_RELEASE_CHANNELS: '2,3' }, expect: /^none could not find/ },
    { name: 'the channel list policy', setup: () => { runtimeAndBeta(); reg('add', policy('ReleaseChannels'), '/v', '*', '/d', '1,2'); },
      expect: foundBeta },
    { name: 'the installed browser is no runtime by default', setup: browser, expect: /^none / },
    { name: 'the browser serves when the variable allows it', setup: browser, env: { WEBVIEW2_USE_EDGE_VIEW: '1' },
      expect: /^found C:\\edge\\123\.0\.0\.1\|123\.0\.0\.1\|registered browser \(machine\)$/ },
    { name: 'the browser serves when the policy allows it',
      setup: () => { browser(); reg('add', policy('UseEdgeView'), '/v', '*', '/t', 'REG_DWORD', '/d', '1'); },
      expect: /registered browser \(machine\)$/ },
    { name: 'the browser-folder policy for every program', setup: () => reg('add', policyKey, '/v', '*', '/d', 'C:\\fixed-rt'),
      expect: /^found C:\\fixed-rt\|\|BrowserExecutableFolder policy$/ },
    { name: 'the data-folder variable', setup: runtimeAndBeta, env: { WEBVIEW2_USER_DATA_FOLDER: 'D:\\kivo-data' },
      expect: /\ndata D:\\kivo-data\|WEBVIEW2_USER_DATA_FOLDER$/ },
    { name: 'the data-folder policy', setup: () => { runtimeAndBeta(); reg('add', policy('UserDataFolder'), '/v', '*', '/d', 'C:\\policy-data'); },
      expect: /\ndata C:\\policy-data\|UserDataFolder policy$/ },
  ];
  for (const c of cases) {
    clear();
    c.setup?.();
    assert.match(probe(c.env), c.expect, c.name);
  }
  clear();
  rmSync(join(drive, 'fixed-rt'), { recursive: true, force: true });
});

// The stand-in web view prints what it sees as "standin: <json>" lines on standard output.
function standinLines(stdout) {
  return stdout.split('\n').filter((l) => l.startsWith('standin: ')).map((l) => JSON.parse(l.slice(9)));
}

async function waitFor(run, what, predicate, ms = 30000) {
  for (const until = Date.now() + ms; Date.now() < until; await sleep(200)) {
    const hit = standinLines(run.stdout()).find(predicate);
    if (hit) return hit;
  }
  throw new Error(`stand-in: no ${what} within ${ms} ms; saw:\n${run.stdout().slice(-3000)}`);
}

const fixture = join(here, '..', 'fixture', 'bundle');
const origin = 'http://kivo.localhost';

function fixtureFiles(dir = fixture, prefix = '') {
  return readdirSync(join(dir, prefix), { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? fixtureFiles(dir, join(prefix, e.name)) : [join(prefix, e.name).split(sep).join('/')]);
}

// What the origin's serving rules give each kind of file of the export.
const typeBySuffix = {
  html: 'text/html', js: 'text/javascript', css: 'text/css', png: 'image/png', svg: 'image/svg+xml',
  woff2: 'application/font-woff', ico: 'image/vnd.microsoft.icon', txt: 'text/plain', mp3: 'audio/mpeg',
  json: 'application/json',
};

test('with the stand-in view: the first page and every file served, the bridge both ways, a dropped file, resize, exit 0 on close', async () => {
  const files = fixtureFiles();
  const addresses = [...files.map((f) => origin + '/' + encodeURI(f)), origin + '/s'];
  await withPlantedRuntime('standin-rt', bin('kivo-win-standin.exe'), { KIVO_STANDIN_FETCH: addresses.join('\n') }, async (run) => {
    await waitFor(run, 'end of the page script', (l) => l.kind === 'ready');
    const lines = standinLines(run.stdout());
    const one = (kind) => lines.find((l) => l.kind === kind);

    // The environment: the runtime discovery found, the data folder named after the identifier, the arguments.
    assert.equal(one('environment').browserFolder, 'C:\\standin-rt');
    assert.match(one('environment').dataFolder, /^C:\\users\\[^\\]+\\AppData\\Local\\com\.korvelhub\.kivo$/i);
    assert.equal(one('environment').browserArguments,
      '--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --autoplay-policy=no-user-gesture-required');
    assert.deepEqual(one('settings'), {
      kind: 'settings', pageScripts: true, pageMessages: true, zoomKeys: false, browserAcceleratorKeys: false,
      devtools: false, autofill: true, linkPreview: true, pageTakesDrops: false,
    });
    // The bridge script is in place before the page's own.
    assert.deepEqual(one('document'), { kind: 'document', url: `${origin}/index.html`, scriptsBeforePage: 1 });

    // Every file of the export with its bytes, its type and the origin header; the page's own files first.
    const resources = lines.filter((l) => l.kind === 'resource');
    assert.equal(resources[0].url, `${origin}/index.html`);
    const named = [...readFileSync(join(fixture, 'index.html'), 'utf8').matchAll(/ (?:src|href)="(\/[^"]+)"/g)].map((m) => origin + m[1]);
    assert.ok(named.length >= 4);
    assert.deepEqual(resources.slice(1, 1 + named.length).map((r) => r.url).sort(), [...named].sort());
    for (const file of files) {
      const url = origin + '/' + encodeURI(file);
      const r = resources.find((x) => x.url === url);
      assert.ok(r, `${file} was requested`);
      assert.equal(r.status, 200, file);
      assert.equal(r.type, typeBySuffix[file.split('.').pop()], file);
      assert.equal(r.allowOrigin, origin, file);
      assert.ok(Buffer.from(r.body, 'base64').equals(readFileSync(join(fixture, file))), `${file}: the exported bytes`);
    }
    const route = resources.find((x) => x.url === `${origin}/s`);
    assert.equal(route.type, 'text/html');
    assert.ok(Buffer.from(route.body, 'base64').equals(readFileSync(join(fixture, 's', 'index.html'))));

    // The bridge: requests to its origin, then the message channel.
    const bridge = Object.fromEntries(lines.filter((l) => l.kind === 'bridge').map((l) => [l.name, l]));
    assert.deepEqual([bridge.allowed.status, JSON.parse(bridge.allowed.body)], [200, 'Kivo']);
    assert.equal(bridge.refused.status, 403);
    assert.match(bridge.refused.body, /window\|set_title/);
    assert.equal(bridge['other-origin'].status, 403);
    assert.equal(bridge['wrong-key'].status, 403);
    assert.equal(bridge['listen-drop'].status, 200);
    const answers = Object.fromEntries(lines.filter((l) => l.kind === 'message').map((l) => [l.data.id, l.data]));
    assert.deepEqual([answers['channel-allowed'].status, JSON.parse(answers['channel-allowed'].body)], [200, '0.1.0']);
    assert.equal(answers['channel-other-origin'].status, 403);

    // Dragged files are the host's: its listeners see every phase, and the page stays where it was.
    for (const phase of ['drop', 'enter', 'over', 'leave']) assert.equal(bridge[`listen-${phase}`].status, 200, phase);
    const dropped = one('dropped');
    const path = 'C:\\users\\Public\\dropped notes.txt';
    assert.deepEqual(dropped.paths, [path]);
    assert.equal(dropped.navigations, 1);
    assert.equal(dropped.url, `${origin}/index.html`);
    const delivered = lines.filter((l) => l.kind === 'script').map((l) => {
      const m = /runCallback\((\d+),(.*)\)$/.exec(l.text);
      return { handler: Number(m[1]), ...JSON.parse(m[2]) };
    });
    assert.deepEqual(delivered.map((d) => [d.handler, d.event]), [
      [8, 'kivo://drag-enter'], [9, 'kivo://drag-over'], [10, 'kivo://drag-leave'],
      [8, 'kivo://drag-enter'], [9, 'kivo://drag-over'], [7, 'kivo://drag-drop'],
    ]);
    assert.deepEqual(delivered[0].payload.paths, [path]);
    assert.deepEqual(delivered[5].payload, { paths: [path], position: { x: 40, y: 30 } });

    // The view covers the client area, also after the window is resized.
    const fills = (b) => b.width === b.parentWidth && b.height === b.parentHeight && b.width > 0;
    const first = await waitFor(run, 'bounds filling the window', (l) => l.kind === 'bounds' && fills(l));
    const id = await waitForWindow('Kivo');
    mkdirSync(shots, { recursive: true });
    spawnSync('import', ['-window', 'root', join(shots, 'standin.png')]);
    xdotool('windowsize', id, '1100', '760');
    await waitFor(run, 'bounds after the resize',
      (l) => l.kind === 'bounds' && fills(l) && (l.width !== first.width || l.height !== first.height));

    xdotool('key', '--window', id, 'alt+F4');
    const { code } = await withTimeout(run.done, 20000, 'after closing the window');
    assert.equal(code, 0);
  });
});

test("the loader's data-folder override reaches the view's environment", async () => {
  await withPlantedRuntime('standin-rt', bin('kivo-win-standin.exe'), { WEBVIEW2_USER_DATA_FOLDER: 'C:\\kivo data' }, async (run) => {
    const environment = await waitFor(run, 'the environment', (l) => l.kind === 'environment');
    assert.equal(environment.dataFolder, 'C:\\kivo data');
    assert.equal(environment.browserFolder, 'C:\\standin-rt');
  });
});

test('the release build with a runtime found: no dialog, exit 101 saying it cannot embed the runtime', async () => {
  await withPlantedRuntime('release-rt', bin('kivo-win.exe'), {}, async (run) => {
    const { code, stderr } = await withTimeout(run.done, 30000, 'with a runtime but no adapter');
    assert.equal(code, 101);
    assert.match(stderr, /Failed to setup app: found the WebView2 runtime in C:\\release-rt \(WEBVIEW2_BROWSER_EXECUTABLE_FOLDER\), but this build cannot embed it/);
  });
});
