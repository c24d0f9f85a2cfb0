// Spawn-to-first-paint, settled memory (PSS of the whole process tree, and per process) and
// settled CPU of the host against a minimal WebKitGTK window, side by side under one private Xvfb.
//   node window_bench.mjs <build dir> [--headline]   (the host build, with the real front end
//   embedded; --headline measures only the like-for-like rows, with the web process's breakdown)
// Rows: the headline, each program as users start it with the minimal window painting the way
// the host paints on this machine (like for like); the minimal window's own defaults; both with
// the same GTK renderer forced; then a row that explains the figures: the minimal window with
// the host's compositing choice under cairo.
// Each row takes the two programs in turn (the headline five times, the others three), each
// measured 20 s after its first paint. Memory is shown as PSS on the machine now (which moves
// with other programs mapping the same engine libraries) and as PSS as if the window ran alone
// (steady; needs root), with per-pair ratios.
// The real program's page talks to a backend of ours at the address the export was built for.
import { spawn } from "node:child_process";
import { existsSync, readdirSync, statSync } from "node:fs";
import { cpus } from "node:os";
import { join } from "node:path";
import { privateDisplay, sleep, median } from "./display.mjs";
import { allowedCores, cpuOver, loadAverage, otherMappers, privateByRole, pssByRole, webResidentByKind } from "./processes.mjs";
import { aloneByRole } from "./footprint.mjs";
import { startAppBackend } from "./appBackend.mjs";

const build = process.argv[2];
const headlineOnly = process.argv.includes("--headline");
const xtool = join(build, "tests", "xtool");
const programs = {
  minimal: join(build, "bench", "kivo-bench-minimal-window"),
  host: existsSync(join(build, "src", "lib", "kivo")) ? join(build, "src", "lib", "kivo") : join(build, "tests", "kivo-probe"),
};
const PAIRS = 5;           // the headline's
const OTHER_PAIRS = 3;     // the explaining rows'
// From first paint: the page's start-up garbage is still being swept and returned 10 s in (about
// 2 MiB of the web process), and is gone by 20 s.
const SETTLE_MS = 20000;
const CPU_WINDOW_MS = 3000;  // the last part of the settling time

// The largest libraries the windows map: other programs mapping them move PSS.
const SHARED_LIBRARIES = ["libwebkitgtk-6.0", "libLLVM"];

const backend = await startAppBackend();
const screen = await privateDisplay(xtool);
const baseEnv = screen.env;
const x = (env, ...args) => screen.x(env, ...args);

async function measure(exe, extraEnv) {
  const env = { ...baseEnv, ...extraEnv };
  const start = process.hrtime.bigint();
  const child = spawn(exe, [], { env, stdio: "ignore" });
  let paintMs = null;
  while (paintMs === null && Number(process.hrtime.bigint() - start) / 1e6 < 30000) {
    const n = Number(x(env, "colours", "Kivo"));
    if (n >= 3) paintMs = Number(process.hrtime.bigint() - start) / 1e6;
    else await sleep(10);
  }
  await sleep(SETTLE_MS - CPU_WINDOW_MS);
  const cpu = (await cpuOver(child.pid, CPU_WINDOW_MS)).all;
  const pss = pssByRole(child.pid);
  const alone = aloneByRole(child.pid);
  const uss = privateByRole(child.pid).total;
  const webResident = webResidentByKind(child.pid);
  const sharers = otherMappers(child.pid, SHARED_LIBRARIES);
  x(env, "close", "Kivo");
  await new Promise((r) => { child.on("exit", r); setTimeout(() => { child.kill("SIGKILL"); r(); }, 10000); });
  return { paintMs, pss, alone, uss, cpu, webResident, sharers };
}

function summary(runs) {
  const pick = (f) => median(runs.map(f));
  const byKey = (field) => runs[0][field] && Object.fromEntries(Object.keys(runs[0][field]).map((k) => [k, pick((r) => r[field][k])]));
  return {
    paint: pick((r) => r.paintMs), cpu: pick((r) => r.cpu), uss: pick((r) => r.uss),
    pss: byKey("pss"), alone: byKey("alone"), webResident: byKey("webResident"),
  };
}

// The two programs in turn, PAIRS times: what else runs on the machine (and shares the engine's
// libraries, moving PSS) meets both alike, and each pair gives a ratio of its own.
async function pairs(hostEnv, minimalEnv, count = PAIRS) {
  const host = [];
  const minimal = [];
  for (let i = 0; i < count; i++) {
    host.push(await measure(programs.host, hostEnv));
    minimal.push(await measure(programs.minimal, minimalEnv));
  }
  const ratios = (f) => host.map((h, i) => f(h) / f(minimal[i]));
  return {
    host: summary(host), minimal: summary(minimal),
    pssRatios: ratios((r) => r.pss.total),
    aloneRatios: host[0].alone && minimal[0].alone ? ratios((r) => r.alone.total) : null,
    sharers: Object.fromEntries(SHARED_LIBRARIES.map((l) => [l, [...host, ...minimal].map((r) => r.sharers[l])])),
  };
}

function line(name, f, paint = true) {
  const p = f.pss;
  const alone = f.alone ? `as if alone ${f.alone.total.toFixed(0)} MiB (web ${f.alone.web.toFixed(0)}), ` : "";
  return `  ${name.padEnd(8)} ${paint ? `first paint ${f.paint.toFixed(0)} ms, ` : ""}${alone}PSS ${p.total.toFixed(0)} MiB ` +
    `(UI ${p.ui.toFixed(0)}, web ${p.web.toFixed(0)}, network ${p.network.toFixed(0)}), USS ${f.uss.toFixed(0)} MiB, settled CPU ${f.cpu.toFixed(0)}% of a core`;
}

async function figures(exe, extraEnv) {
  const runs = [];
  for (let i = 0; i < OTHER_PAIRS; i++) runs.push(await measure(exe, extraEnv));
  return summary(runs);
}

// Where the web processes' memory is, side by side: resident, so steady whatever else runs.
function webBreakdown(host, minimal) {
  const row = (name, w) => `    ${name.padEnd(8)} ${w.total.toFixed(1)} MiB: anonymous ${w.anon.toFixed(1)}, JIT code ${w.jit.toFixed(1)}, ` +
    `WebKit ${w.webkit.toFixed(1)}, JavaScriptCore ${w.jsc.toFixed(1)}, other libraries and files ${w.other.toFixed(1)}`;
  console.log("  web process resident memory (RSS, MiB)");
  console.log(row("minimal", minimal.webResident));
  console.log(row("host", host.webResident));
}

const spread = (xs) => `median ${median(xs).toFixed(2)}, ${Math.min(...xs).toFixed(2)}-${Math.max(...xs).toFixed(2)} over ${xs.length} pairs`;

function ratios({ host, minimal, pssRatios, aloneRatios, sharers }) {
  console.log(`  first paint ratio host/minimal: ${(host.paint / minimal.paint).toFixed(2)} (goal <= 1.3)`);
  if (aloneRatios) console.log(`  PSS ratio as if alone:          ${spread(aloneRatios)} (goal <= 1.2; steady whatever else runs)`);
  const range = (xs) => `${Math.min(...xs)}-${Math.max(...xs)}`;
  console.log(`  PSS ratio on the machine now:   ${spread(pssRatios)} (other processes mapping ` +
    `${Object.entries(sharers).map(([l, n]) => `${l} ${range(n)}`).join(", ")}: they move PSS)`);
  console.log(`  USS ratio host/minimal:         ${(host.uss / minimal.uss).toFixed(2)}`);
}

try {
  console.log(`host program: ${programs.host}`);
  console.log(`machine: ${cpus().length} cores, running on cores ${allowedCores()}, load average ${loadAverage()}, ` +
    `GPU render node: ${existsSync("/dev/dri") && readdirSync("/dev/dri").some((n) => n.startsWith("renderD")) ? "yes" : "none (GL on llvmpipe)"}`);
  console.log(backend.note);
  await measure(programs.minimal, {});  // warm the page cache once
  await measure(programs.host, {});

  // The headline compares like with like: the minimal window painting the way the host paints
  // on this machine (without a GPU: cairo and no GL compositing). Against the minimal window's
  // own defaults the host would look lighter only because it paints more cheaply.
  const headline = await pairs({}, { KIVO_BENCH_LIKE_HOST: "1" });
  console.log("\nlike for like (headline): each program as users start it; the minimal window painting the way the host does");
  console.log(line("minimal", headline.minimal));
  console.log(line("host", headline.host));
  ratios(headline);
  webBreakdown(headline.host, headline.minimal);
  if (!headlineOnly) await otherRows(headline.host);
  console.log(`\nload average at the end: ${loadAverage()}`);
  const size = statSync(programs.host).size;
  console.log(`\nexecutable: ${programs.host} ${(size / 1024).toFixed(0)} KiB`);
} finally {
  screen.stop();
  await backend.stop();
}

// The rows that explain the headline: other ways of painting, for both programs.
async function otherRows(host) {
  const own = await figures(programs.minimal, {});
  console.log("\nagainst the minimal window's own defaults (GL compositing wherever GL runs, even on llvmpipe)");
  console.log(line("minimal", own));
  console.log(`  PSS ratio host/minimal: ${(host.pss.total / own.pss.total).toFixed(2)} (not like for like: different painting)`);

  const rows = [
    ["GSK_RENDERER=cairo for both", { GSK_RENDERER: "cairo" }],
    ["GSK_RENDERER=gl for both", { GSK_RENDERER: "gl" }],
  ];
  let cairo;
  for (const [label, extraEnv] of rows) {
    const row = await pairs(extraEnv, extraEnv, OTHER_PAIRS);
    if (extraEnv.GSK_RENDERER === "cairo") cairo = row;
    console.log(`\n${label}`);
    console.log(line("minimal", row.minimal));
    console.log(line("host", row.host));
    ratios(row);
  }

  console.log("\nexplaining the cairo row");
  const floor = await figures(programs.minimal, { GSK_RENDERER: "cairo", KIVO_BENCH_COMPOSITING: "never" });
  console.log(line("minimal", floor, false) + "  <- without GL compositing, as the host paints without a GPU");
  console.log(`  PSS ratio host/this minimal: ${(cairo.host.pss.total / floor.pss.total).toFixed(2)}`);
}
