// Spawn-to-first-paint and settled memory (PSS of the whole process tree) of the host against a
// minimal WebKitGTK window, side by side under one private Xvfb, with both GTK renderers.
//   node window_bench.mjs <build dir>     (the host build, with the real front end embedded)
import { spawn, execFileSync } from "node:child_process";
import { existsSync, readFileSync, readdirSync, statSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const build = process.argv[2];
const xtool = join(build, "tests", "xtool");
const programs = {
  minimal: join(build, "bench", "kivo-bench-minimal-window"),
  host: existsSync(join(build, "src", "lib", "kivo")) ? join(build, "src", "lib", "kivo") : join(build, "tests", "kivo-probe"),
};
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const RUNS = 3;
const SETTLE_MS = 10000;

let display = 90 + (process.pid % 50);
while (existsSync(`/tmp/.X${display}-lock`)) display++;
const xvfb = spawn("Xvfb", [`:${display}`, "-screen", "0", "1600x1000x24", "-nolisten", "tcp"], { stdio: "ignore" });
const home = mkdtempSync(join(tmpdir(), "kivo-bench-"));
const baseEnv = { ...process.env, DISPLAY: `:${display}`, XDG_DATA_HOME: join(home, "data"), XDG_CACHE_HOME: join(home, "cache"), HOME: home };
delete baseEnv.WAYLAND_DISPLAY;

function x(env, ...args) {
  try { return execFileSync(xtool, args, { env, encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] }).trim(); } catch { return null; }
}

function descendants(root) {
  const parent = new Map();
  for (const d of readdirSync("/proc")) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = readFileSync(`/proc/${d}/stat`, "utf8");
      parent.set(Number(d), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch {}
  }
  const out = [root];
  for (let i = 0; i < out.length; i++) for (const [pid, ppid] of parent) if (ppid === out[i]) out.push(pid);
  return out;
}

function pssMiB(root) {
  let kb = 0;
  for (const pid of descendants(root)) {
    try {
      const m = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8").match(/^Pss:\s+(\d+) kB/m);
      if (m) kb += Number(m[1]);
    } catch {}
  }
  return kb / 1024;
}

async function measure(exe, renderer) {
  const env = { ...baseEnv, ...(renderer ? { GSK_RENDERER: renderer } : {}) };
  const start = process.hrtime.bigint();
  const child = spawn(exe, [], { env, stdio: "ignore" });
  let paintMs = null;
  while (paintMs === null && Number(process.hrtime.bigint() - start) / 1e6 < 30000) {
    const n = Number(x(env, "colours", "Kivo"));
    if (n >= 3) paintMs = Number(process.hrtime.bigint() - start) / 1e6;
    else await sleep(10);
  }
  await sleep(SETTLE_MS);
  const pss = pssMiB(child.pid);
  x(env, "close", "Kivo");
  await new Promise((r) => { child.on("exit", r); setTimeout(() => { child.kill("SIGKILL"); r(); }, 10000); });
  return { paintMs, pss };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
try {
  while (!existsSync(`/tmp/.X11-unix/X${display}`)) await sleep(50);
  await measure(programs.minimal, "cairo");  // warm the page cache once
  await measure(programs.host, "cairo");
  console.log(`host program: ${programs.host}`);
  for (const renderer of ["cairo", null]) {
    const figures = {};
    for (const [name, exe] of Object.entries(programs)) {
      const runs = [];
      for (let i = 0; i < RUNS; i++) runs.push(await measure(exe, renderer));
      figures[name] = { paint: median(runs.map((r) => r.paintMs)), pss: median(runs.map((r) => r.pss)) };
    }
    const label = renderer ? `GSK_RENDERER=${renderer}` : "GTK default renderer (GL on llvmpipe)";
    console.log(`\n${label}`);
    for (const [name, f] of Object.entries(figures)) console.log(`  ${name.padEnd(8)} first paint ${f.paint.toFixed(0)} ms, PSS ${f.pss.toFixed(0)} MiB`);
    console.log(`  first paint ratio host/minimal: ${(figures.host.paint / figures.minimal.paint).toFixed(2)} (goal <= 1.3)`);
    console.log(`  PSS ratio host/minimal:         ${(figures.host.pss / figures.minimal.pss).toFixed(2)} (goal <= 1.2)`);
  }
  const size = statSync(programs.host).size;
  console.log(`\nexecutable: ${programs.host} ${(size / 1024).toFixed(0)} KiB`);
} finally {
  xvfb.kill("SIGTERM");
  rmSync(home, { recursive: true, force: true });
}
