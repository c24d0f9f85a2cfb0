// Window tests of the real host under a private Xvfb: secure context, storage that survives a
// restart, the page bridge, the window's size, place, class and icon, developer tools off in a
// release build, closing, and screenshots to look at.
//   node host_window.mjs <kivo-probe> <xtool> <output dir> [<kivo with the real front end>]
import { spawn, execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import assert from "node:assert/strict";
import { cameToRest, freeDisplay, sleep, start, until } from "./xsession.mjs";

const [probeExe, xtool, outDir, realExe] = process.argv.slice(2);
const display = freeDisplay();
const xvfb = spawn("Xvfb", [`:${display}`, "-screen", "0", "1600x1000x24", "-nolisten", "tcp"], { stdio: "ignore" });
const home = mkdtempSync(join(tmpdir(), "kivo-window-"));
const env = {
  ...process.env,
  DISPLAY: `:${display}`,
  XDG_DATA_HOME: join(home, "data"),
  XDG_CACHE_HOME: join(home, "cache"),
  XDG_CONFIG_HOME: join(home, "config"),
  HOME: home,
};
delete env.WAYLAND_DISPLAY;
const x = (...args) => execFileSync(xtool, args, { env, encoding: "utf8" }).trim();

function launch(exe) {
  return start(exe, [], env);
}

async function closeAndWait(run) {
  x("close", "Kivo");
  const exit = await Promise.race([run.exited, sleep(15000).then(() => null)]);
  if (!exit) {
    run.child.kill("SIGKILL");
    throw new Error("the host did not end after its window closed");
  }
  return exit;
}

async function probeRun(label) {
  const run = launch(probeExe);
  const line = await until(() => run.out.split("\n").find((l) => l.startsWith("probe: ")), 40000, "the probe page");
  const report = JSON.parse(line.slice("probe: ".length));
  const [left, top, width, height, minWidth, minHeight] = x("find", "Kivo").split(" ").map(Number);
  const wmClass = execFileSync("xprop", ["-name", "Kivo", "WM_CLASS"], { env, encoding: "utf8" }).trim();
  const wmIcon = execFileSync("xprop", ["-name", "Kivo", "_NET_WM_ICON"], { env, encoding: "utf8" });
  const devtoolsSetting = run.out.split("\n").find((l) => l.startsWith("probe-settings: "));
  x("shot", join(outDir, `host-window-${label}.png`));
  const exit = await closeAndWait(run);
  return { report, geometry: { left, top, width, height, minWidth, minHeight }, exit, stderr: run.err, wmClass, wmIcon,
           devtoolsSetting };
}

let failed = false;
try {
  await until(() => existsSync(`/tmp/.X11-unix/X${display}`), 10000, "Xvfb");

  const first = await probeRun("first");
  const r = first.report;
  assert.equal(r.origin, "kivo://kivo.localhost");
  assert.equal(r.secure, true, "the application origin is a secure context");
  assert.equal(r.sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", "crypto.subtle works");
  assert.match(r.uuid, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  assert.equal(r.previousLocal, null, "a fresh data folder starts empty");
  assert.equal(r.previousIdb, null);
  assert.equal(r.idbError, undefined);
  assert.deepEqual(r.notes, { status: 200, type: "text/plain" });
  assert.equal(r.blank, "plain text with a blank in its name");
  assert.equal(r.audio, "running", "audio starts without a user gesture");
  assert.equal(r.hostFlag, true);
  assert.equal(r.join, "a/b", "an allowed command runs");
  assert.equal(r.version, "0.1.0");
  assert.match(r.setTitle, /^error: .*not allowed/, "a command outside the list is refused");
  assert.match(r.tray, /^error: command group tray not found/, "tray is allowed but unanswered");
  assert.deepEqual(r.size, { width: 1280, height: 820 });
  assert.equal(first.wmClass, 'WM_CLASS(STRING) = "com.korvelhub.kivo", "com.korvelhub.kivo"',
    "desktop entries and taskbars match the window by the application identifier");
  assert.match(first.wmIcon, /^_NET_WM_ICON\(CARDINAL\) =\s+Icon \(32 x 32\):/, "the window carries the brand icon");
  assert.match(r.devtools, /^error: developer tools are off/, "a release build opens no developer tools");
  assert.equal(first.devtoolsSetting, "probe-settings: developer-extras=0", "and offers no Inspect Element");
  // Without a usable GPU pages get no WebGL (they show stills), so no software GL is loaded.
  const gpu = existsSync("/dev/dri") && readdirSync("/dev/dri").some((n) => n.startsWith("renderD")) &&
    !/^(1|true|yes|y)$/i.test(process.env.LIBGL_ALWAYS_SOFTWARE ?? "");
  assert.equal(r.webgl, gpu, `WebGL ${gpu ? "on with" : "off without"} a usable GPU`);
  assert.deepEqual(first.geometry, { left: 160, top: 90, width: 1280, height: 820, minWidth: 900, minHeight: 600 },
    "1280 x 820, centred, no smaller than 900 x 600");
  assert.deepEqual(first.exit, { code: 0, signal: null }, "closing the window ends the process with 0");
  assert.ok(existsSync(join(home, "data", "com.korvelhub.kivo")), "the data folder is named after the identifier");

  const second = await probeRun("second");
  assert.equal(second.report.previousLocal, r.wrote, "local storage survives a restart");
  assert.equal(second.report.previousIdb, r.wrote, "IndexedDB survives a restart");
  assert.deepEqual(second.exit, { code: 0, signal: null });

  if (realExe) {
    const run = launch(realExe);
    // Past its loading screen, whose mark keeps moving, to the still sign-in page.
    await cameToRest(x, "Kivo", 60000);
    x("shot", join(outDir, "host-window-frontend.png"));
    const exit = await closeAndWait(run);
    assert.deepEqual(exit, { code: 0, signal: null }, "the real front end closes with 0: " + run.err);
  }
  console.log("host window tests passed; screenshots in " + outDir);
} catch (e) {
  failed = true;
  console.error(e);
} finally {
  xvfb.kill("SIGTERM");
  rmSync(home, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
