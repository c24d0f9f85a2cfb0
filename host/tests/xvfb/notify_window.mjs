// The page's notification permission and notifications in the real window under a private
// Xvfb and a private session bus: the host asks once (its dialog answered by key presses), keeps
// the answer in the data folder and honours it after a restart without asking; a due reminder's
// notification reaches the desktop's notification service (a fake one on the bus records it).
//   node notify_window.mjs <kivo-notify-probe> <xtool> <fake_notifyd> <output dir>
import { spawn, execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync, mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import assert from "node:assert/strict";
import { cameToRest, ended, freeDisplay, sleep, start, until } from "./xsession.mjs";

const [probeExe, xtool, fakeNotifyd, outDir] = process.argv.slice(2);
const TITLE = "⏰ Reminder from your notes";

const lines = (text, prefix) =>
  text.split("\n").filter((l) => l.startsWith(prefix)).map((l) => JSON.parse(l.slice(prefix.length)));

const display = freeDisplay(17);  // apart from the other window test's, which may run at once
const root = mkdtempSync(join(tmpdir(), "kivo-notify-"));
const children = [];
const xvfb = spawn("Xvfb", [`:${display}`, "-screen", "0", "1600x1000x24", "-nolisten", "tcp"], { stdio: "ignore" });
children.push(xvfb);
const bus = start("dbus-daemon", ["--session", "--nofork", "--print-address=1", `--address=unix:path=${join(root, "bus")}`],
  process.env);
children.push(bus.child);

let env;
const x = (...args) => execFileSync(xtool, args, { env, encoding: "utf8" }).trim();
// The host's question, once it is on screen.
function dialogOpen() {
  try {
    return execFileSync("xdotool", ["search", "--onlyvisible", "--name", "^Notifications$"], { env, encoding: "utf8" })
      .trim().split("\n")[0] || null;
  } catch {
    return null;
  }
}

function homeEnv(name) {
  const home = join(root, name);
  return {
    ...env,
    XDG_DATA_HOME: join(home, "data"),
    XDG_CACHE_HOME: join(home, "cache"),
    XDG_CONFIG_HOME: join(home, "config"),
    HOME: home,
  };
}
const answerFile = (name) => join(root, name, "data", "com.korvelhub.kivo", "notification-permission");

function pressPage() {
  const [left, top, width, height] = x("find", "Kivo").split(" ").map(Number);
  execFileSync("xdotool", ["mousemove", String(left + width / 2), String(top + height / 2), "click", "1"], { env });
}

async function launch(name) {
  const run = start(probeExe, [], homeEnv(name));
  run.child.kivoRun = run;
  children.push(run.child);
  run.steps = () => lines(run.out, "probe: ");
  run.step = (step) => run.steps().find((s) => s.step === step);
  await until(() => run.step("loaded"), 40000, "the page to load");
  // The user picks a reminder time: the page asks for the permission in answer to the press.
  pressPage();
  return run;
}

async function close(run) {
  x("close", "Kivo");
  const exit = await Promise.race([run.exited, sleep(15000).then(() => null)]);
  if (!exit) throw new Error("the host did not end after its window closed");
  assert.deepEqual(exit, { code: 0, signal: null }, run.err);
}

// Focuses the question and presses keys as a user would.
function press(keys) {
  // xdotool types through XTEST into the focused window, as a keyboard would.
  const id = dialogOpen();
  execFileSync("xdotool", ["windowfocus", "--sync", id], { env });
  execFileSync("xdotool", ["key", "--clearmodifiers", ...keys], { env });
}

let failed = false;
try {
  await until(() => existsSync(`/tmp/.X11-unix/X${display}`), 10000, "Xvfb");
  const address = (await until(() => bus.out.split("\n")[0].trim(), 10000, "the session bus")).trim();
  env = { ...process.env, DISPLAY: `:${display}`, DBUS_SESSION_BUS_ADDRESS: address };
  delete env.WAYLAND_DISPLAY;
  const service = start(fakeNotifyd, ["--click"], env);
  children.push(service.child);
  await until(() => service.out.startsWith("ready"), 10000, "the fake notification service");
  const calls = () => service.out.split("\n").filter((l) => l.startsWith("{")).map((l) => JSON.parse(l));
  const notifyCalls = () => calls().filter((c) => c.method === "Notify");

  // 1. First run: asked once; "Allow" grants, the answer is kept and the notification reaches the bus.
  let run = await launch("granted");
  assert.equal(run.step("loaded").permission, "default", "a fresh data folder has no answer");
  await until(dialogOpen, 20000, "the host's question");
  await cameToRest(x, "Notifications", 10000, 300);
  x("shot", join(outDir, "host-notify-question.png"));
  press(["alt+a"]);
  assert.deepEqual(await until(() => run.step("answered"), 10000, "the answer"),
    { step: "answered", answer: "granted", permission: "granted" });
  assert.equal(dialogOpen(), null, "the question is gone once answered");
  assert.equal(readFileSync(answerFile("granted"), "utf8"), "granted\n", "the answer is kept in the data folder");

  const clicks = () => run.steps().filter((s) => s.step === "clicked").map((s) => [s.which, s.tag]);
  await until(() => clicks().some(([which]) => which === "second"), 15000, "the last notification's click");
  const shown = notifyCalls();
  const first = shown[0];
  const last = shown.at(-1);
  assert.equal(first.app, "Kivo");
  assert.equal(first.summary, TITLE);
  assert.equal(first.body, "Call the printer people");
  assert.equal(first.replaces, 0);
  assert.deepEqual(first.actions, ["default", "Open"]);
  assert.equal(first.hints["desktop-entry"], "'com.korvelhub.kivo'");
  assert.equal(last.body, "Call the printer people (again)");
  // Each newer notification with the tag takes the one before off the desktop, also the one
  // replaced before the desktop had answered with its id: only the last stays.
  const closed = calls().filter((c) => c.method === "CloseNotification").map((c) => c.id);
  assert.deepEqual(shown.map((c) => c.id).filter((id) => !closed.includes(id)), [last.id],
    calls().map((c) => c.method + " " + c.id).join(", "));
  // The service presses each one shortly after showing it: a press reaches the page's own
  // notification object, and a press on one already replaced reaches nothing.
  assert.deepEqual(clicks(), [["twin", "korvel-reminder-n1"], ["second", "korvel-reminder-n1"]]);
  const perRun = shown.length;
  // A page loaded anew in the same run knows the answer from the start too.
  pressPage();
  const reloaded = await until(() => run.steps().filter((s) => s.step === "loaded")[1], 20000, "the page loaded anew");
  assert.equal(reloaded.permission, "granted");
  await close(run);

  // 2. Restart: no question, the page starts out granted and notifies at once.
  run = await launch("granted");
  assert.equal(run.step("loaded").permission, "granted", "the kept answer is known from the start");
  assert.equal((await until(() => run.step("answered"), 10000, "the answer")).answer, "granted");
  await until(() => notifyCalls().length >= 2 * perRun, 15000, "the restarted page's notifications");
  assert.equal(dialogOpen(), null, "nothing is asked after a restart");
  await close(run);

  // 3. "Block" denies: nothing reaches the bus, and a restart stays denied without asking.
  const before = notifyCalls().length;
  run = await launch("denied");
  await until(dialogOpen, 20000, "the host's question");
  press(["alt+b"]);
  assert.equal((await until(() => run.step("answered"), 10000, "the answer")).answer, "denied");
  assert.equal(readFileSync(answerFile("denied"), "utf8"), "denied\n");
  await close(run);
  run = await launch("denied");
  // WebKit reads a refused origin as "default" at first; asking is answered at once.
  assert.notEqual(run.step("loaded").permission, "granted");
  assert.equal((await until(() => run.step("answered"), 10000, "the answer")).answer, "denied");
  await sleep(1500);
  assert.equal(dialogOpen(), null, "a blocked page is not asked again");
  await close(run);
  assert.equal(notifyCalls().length, before, "a denied page's notifications never reach the bus");

  // 4. A damaged answer file asks again; closing the question with Escape keeps nothing.
  mkdirSync(join(root, "damaged", "data", "com.korvelhub.kivo"), { recursive: true });
  writeFileSync(answerFile("damaged"), "gra\u0000nted?");
  run = await launch("damaged");
  assert.equal(run.step("loaded").permission, "default");
  await until(dialogOpen, 20000, "the host's question");
  press(["Escape"]);
  assert.notEqual((await until(() => run.step("answered"), 10000, "the answer")).answer, "granted");
  assert.equal(dialogOpen(), null);
  assert.equal(readFileSync(answerFile("damaged"), "utf8"), "gra\u0000nted?", "a dismissed question keeps nothing");
  await close(run);
  console.log("notification tests passed; screenshot in " + outDir);
} catch (e) {
  failed = true;
  console.error(e);
  for (const c of children) if (c.kivoRun) console.error("host output:", c.kivoRun.out, c.kivoRun.err);
} finally {
  // The folder goes once everything that could still write to it has ended.
  await Promise.all(children.reverse().map((child) => ended(child, 5000)));
  rmSync(root, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
