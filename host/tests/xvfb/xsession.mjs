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

// A child with its standard output and error collected and its exit awaited.
export function start(exe, args, env) {
  const child = spawn(exe, args, { env, stdio: ["ignore", "pipe", "pipe"] });
  const run = { child, out: "", err: "", exit: null };
  child.stdout.on("data", (d) => (run.out += d));
  child.stderr.on("data", (d) => (run.err += d));
  run.exited = new Promise((res) => child.on("exit", (code, signal) => res((run.exit = { code, signal }))));
  return run;
}
