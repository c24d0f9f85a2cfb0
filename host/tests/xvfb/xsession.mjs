// Shared by the window tests: a free display number for a private Xvfb, waiting for a
// condition, and children whose output is collected.
import { spawn } from "node:child_process";
import { existsSync } from "node:fs";

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export function freeDisplay(offset = 0) {
  for (let n = 90 + ((process.pid + offset) % 50); n < 400; n++) {
    if (!existsSync(`/tmp/.X${n}-lock`) && !existsSync(`/tmp/.X11-unix/X${n}`)) return n;
  }
  throw new Error("no free X display number");
}

export async function until(check, ms, what) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    const v = check();
    if (v) return v;
    await sleep(100);
  }
  throw new Error("timed out waiting for " + what);
}

/**
 * Waits until the window titled `title` shows something (3 colours or more) and then shows
 * the same for `restMs`: a page still loading animates, one that has arrived holds still.
 * `x` runs the xtool.
 */
export async function cameToRest(x, title, ms, restMs = 1500) {
  const end = Date.now() + ms;
  let last = null;
  let since = 0;
  while (Date.now() < end) {
    let now = null;
    try {
      now = Number(x("colours", title)) >= 3 ? x("digest", title) : null;
    } catch {
      now = null;
    }
    if (now === null || now !== last) [last, since] = [now, Date.now()];
    else if (Date.now() - since >= restMs) return;
    await sleep(100);
  }
  throw new Error(`the ${title} window did not come to rest`);
}

// Ends a child (SIGTERM, SIGKILL if it is still there after `ms`) and waits for its exit.
export function ended(child, ms) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  const exit = new Promise((res) => child.once("exit", res));
  child.kill("SIGTERM");
  const timer = setTimeout(() => child.kill("SIGKILL"), ms);
  return exit.finally(() => clearTimeout(timer));
}

// A child with its standard output and error collected and its exit awaited.
export function start(exe, args, env) {
  const child = spawn(exe, args, { env, stdio: ["ignore", "pipe", "pipe"] });
  const run = { child, out: "", err: "", exit: null };
  child.stdout.on("data", (d) => (run.out += d));
  child.stderr.on("data", (d) => (run.err += d));
  run.exited = new Promise((res) => child.on("exit", (code, signal) => res((run.exit = { code, signal }))));
  return run;
}
