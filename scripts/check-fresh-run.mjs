// A new user's first `make run`: clone the repository into a temporary folder, run `make run`
// there on a private Xvfb display with its own backend port and data folder, and wait until the
// backend answers and the desktop window shows the sign-in page (read back from a photograph of
// the window); then a second `make run` with nothing changed, which must reach it again without
// rebuilding the export or the executable. Everything started is stopped by its process group,
// and the folder removed.
//
// The clone's node_modules are hard-linked from this tree's (with their lock stamps) instead of
// installed: a fresh `npm ci` spends minutes compiling the SQLite binding, and what this checks
// is the clone's own codegen, build and start order, not the registry. The clone is of the
// committed HEAD, so uncommitted changes are not part of it.
import { execFileSync, spawn } from "node:child_process";
import { cpSync, existsSync, mkdirSync, mkdtempSync, openSync, readFileSync, rmSync, statSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const ROOT = join(dirname(fileURLToPath(import.meta.url)), "..");
const SHOTS = join(ROOT, "test-results", "screens");
// Text the sign-in page shows and the loading screen, an error page or a blank window do not.
const SIGN_IN_TEXT = ["Sign in", "No account? Create one"];
const BACKEND_WAIT_MS = 5 * 60_000;
// The export and the desktop executable are built from nothing on a machine of two cores.
const WINDOW_WAIT_MS = 20 * 60_000;
const PAGE_WAIT_MS = 90_000;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function until(what, ms, check, alive = () => true) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (!alive()) throw new Error(`make run ended while waiting for ${what}`);
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(1000);
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Xvfb picks a free display itself and writes its number on a pipe once it accepts clients.
function startXvfb() {
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  return new Promise((resolve, reject) => {
    let text = "";
    xvfb.once("error", reject);
    xvfb.once("exit", (code) => reject(new Error(`Xvfb ended (${code}) before it was ready`)));
    xvfb.stdio[3].on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) resolve({ xvfb, display: `:${text.trim()}` });
    });
  });
}

// Hard links cost nothing; a copy is the fallback across file systems.
function seedModules(from, to) {
  try {
    execFileSync("cp", ["-al", from, to]);
  } catch {
    rmSync(to, { recursive: true, force: true });
    cpSync(from, to, { recursive: true, verbatimSymlinks: true });
  }
}

async function backendAnswers(url) {
  try {
    await fetch(url, { signal: AbortSignal.timeout(2000) });
    return true;
  } catch {
    return false;
  }
}

function findWindow(env) {
  try {
    return execFileSync("xdotool", ["search", "--onlyvisible", "--name", "^Kivo$"], { env, encoding: "utf8" })
      .trim()
      .split("\n")[0];
  } catch {
    return null; // xdotool exits 1 while there is no such window
  }
}

// The window as a user sees it, and the text in it. One OCR thread: the default spins every core.
function photograph(env, windowId, file) {
  execFileSync("import", ["-window", windowId, file], { env });
  return execFileSync("tesseract", [file, "-"], {
    env: { ...env, OMP_THREAD_LIMIT: "1" },
    encoding: "utf8",
    stdio: ["ignore", "pipe", "ignore"],
  });
}

// The clone's make sees none of this tree's make variables or settings.
function cloneEnv(display, home) {
  const env = { ...process.env };
  for (const name of Object.keys(env)) {
    if (/^(MAKE|MFLAGS$|ROOT$|BACKEND_START$|KIVO_|WAYLAND_DISPLAY$|XDG_(DATA|CONFIG|CACHE|STATE)_HOME$)/.test(name)) {
      delete env[name];
    }
  }
  return { ...env, DISPLAY: display, HOME: home, TMPDIR: join(home, "tmp") };
}

async function stopGroup(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((resolve) => child.once("exit", resolve));
  try {
    process.kill(-child.pid, "SIGTERM");
  } catch {
    return;
  }
  if (await Promise.race([exited.then(() => true), sleep(10_000).then(() => false)])) return;
  try {
    process.kill(-child.pid, "SIGKILL");
  } catch {
    // already gone
  }
  await exited;
}

// One `make run` in the clone, until the window shows the sign-in page; left running.
async function makeRun(label, env, port, shot) {
  const out = openSync(log, "a");
  const began = Date.now();
  // Its own process group, so that stopping it stops the backend and the window it started.
  run = spawn("make", ["--no-print-directory", "run"], { cwd: clone, env, detached: true, stdio: ["ignore", out, out] });
  const alive = () => run.exitCode === null && run.signalCode === null;
  const seconds = () => `${Math.round((Date.now() - began) / 1000)}s`;

  await until("the backend", BACKEND_WAIT_MS, () => backendAnswers(`http://127.0.0.1:${port}/`), alive);
  console.log(`${label}: backend answered on port ${port} after ${seconds()}`);
  const windowId = await until("the Kivo window", WINDOW_WAIT_MS, () => findWindow(env), alive);
  console.log(`${label}: window shown after ${seconds()}`);

  let text = "";
  try {
    await until("the sign-in page in the window", PAGE_WAIT_MS, () => {
      text = photograph(env, windowId, shot);
      return SIGN_IN_TEXT.every((t) => text.includes(t));
    }, alive);
  } catch (error) {
    throw new Error(`${error.message}; the window reads:\n${text.trim()}`);
  }
  console.log(`${label}: the window shows the sign-in page after ${seconds()} (photograph: ${shot})`);
}

// What a second start must leave alone: the export and the executable embedding it.
const builtFiles = () => ["web/out/index.html", "host/build/src/lib/kivo"].map((f) => `${f} ${statSync(join(clone, f)).mtimeMs}`);

const work = mkdtempSync(join(tmpdir(), "kivo-fresh-run-"));
const clone = join(work, "repo");
const home = join(work, "home");
const log = join(work, "make-run.log");
let xvfb = null;
let run = null;
let failed = false;
try {
  execFileSync("git", ["clone", "--quiet", ROOT, clone]);
  for (const dir of ["web", "backend"]) seedModules(join(ROOT, dir, "node_modules"), join(clone, dir, "node_modules"));
  mkdirSync(join(home, "tmp"), { recursive: true });

  const started = await startXvfb();
  xvfb = started.xvfb;
  const port = await freePort();
  const env = {
    ...cloneEnv(started.display, home),
    KIVO_BACKEND_PORT: String(port),
    KIVO_DATA_DIR: join(work, "data"),
  };
  mkdirSync(SHOTS, { recursive: true });
  await makeRun("first make run", env, port, join(SHOTS, "fresh-run-window.png"));
  const built = builtFiles();
  await stopGroup(run);

  // Nothing changed: the second start reuses the export and the executable as they are.
  await makeRun("second make run", env, port, join(SHOTS, "fresh-run-second-window.png"));
  const after = builtFiles();
  if (after.join() !== built.join()) throw new Error(`the second make run rebuilt what had not changed:\n${built.join("\n")}\nthen\n${after.join("\n")}`);
} catch (error) {
  failed = true;
  console.error(`fresh-clone make run: ${error.message}`);
  if (existsSync(log)) console.error(readFileSync(log, "utf8").split("\n").slice(-40).join("\n"));
} finally {
  if (run) await stopGroup(run);
  xvfb?.kill();
  rmSync(work, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
