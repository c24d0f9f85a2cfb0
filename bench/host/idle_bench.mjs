// The window at rest and under the fingers, against the minimal window under one private Xvfb:
// settled CPU on the sign-in page and on an idle conversation page (signed up, company and
// encryption set up, three messages sent, then left alone), and the latency from a key press
// (xdotool, through XTEST) to the window showing it in a text field.
//   node idle_bench.mjs <build dir>
// The page's side runs in the probe build (bench_page.js); the conversation talks to a
// backend of its own on loopback.
import { spawn, execFileSync } from "node:child_process";
import { createServer } from "node:http";
import { existsSync } from "node:fs";
import { createRequire } from "node:module";
import { cpus } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { privateDisplay, sleep, median } from "./display.mjs";
import { allowedCores, cpuOver, loadAverage, pssByRole, watchCores, webThreadSeconds } from "./processes.mjs";
import { startBackend } from "../../backend/testing/startBackend.mjs";
import { startAppBackend } from "./appBackend.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const build = process.argv[2];
const xtool = join(build, "tests", "xtool");
const programs = {
  minimal: join(build, "bench", "kivo-bench-minimal-window"),
  host: join(build, "src", "lib", "kivo"),
  probe: join(build, "bench", "kivo-bench-latency"),
};
if (!existsSync(programs.probe) || !existsSync(programs.host)) {
  console.log("window at rest: skipped (no web/out export was embedded; run `make web-export`)");
  process.exit(0);
}
const SETTLE_MS = 10000;
const CPU_MS = 20000;  // one presence heartbeat (every 20 s) falls in it
const KEYS = 50;
const KEY_BLOCK = 10;
const { ConvexHttpClient } = createRequire(join(root, "web", "package.json"))("convex/browser");

const screen = await privateDisplay(xtool);
let task = { task: "latency" };
const loopback = createServer((req, res) => {
  res.writeHead(200, { "Content-Type": "application/json", "Access-Control-Allow-Origin": "*" });
  res.end(req.url === "/task" ? JSON.stringify(task) : "{}");
});
await new Promise((resolve, reject) => { loopback.once("error", reject); loopback.listen(47381, "127.0.0.1", resolve); });

// A program on a private display, with what its page reports.
function launch(exe, extraEnv = {}, on = screen) {
  const env = { ...on.env, ...extraEnv };
  const child = spawn(exe, [], { env, stdio: ["ignore", "pipe", "ignore"] });
  const reports = [];
  let out = "";
  child.stdout.on("data", (d) => {
    out += d;
    const lines = out.split("\n");
    out = lines.pop();
    for (const l of lines) if (l.startsWith("probe: ")) reports.push(JSON.parse(l.slice(7)));
  });
  return {
    child, env, reports,
    async report(check, what, ms = 600000) {
      const end = Date.now() + ms;
      for (;;) {
        const failed = reports.find((r) => r.error);
        if (failed) throw new Error(`${what}: ${failed.error}`);
        const r = reports.find(check);
        if (r) return r;
        if (Date.now() > end) throw new Error(`no report of ${what}`);
        await sleep(100);
      }
    },
    async painted() {
      const end = Date.now() + 180000;
      while (Number(on.x(env, "colours", "Kivo")) < 3) {
        if (Date.now() > end) throw new Error("the window never painted");
        await sleep(50);
      }
    },
    async close() {
      on.x(env, "close", "Kivo");
      await new Promise((r) => { child.on("exit", r); setTimeout(() => { child.kill("SIGKILL"); r(); }, 10000); });
    },
  };
}

// CPU over the window, and which threads of the web process woke in it and how much (the
// page's own work is the main thread, "WebKitWebProces").
async function watch(pid) {
  const threads = webThreadSeconds(pid);
  const cpu = await cpuOver(pid, CPU_MS);
  const busiest = Object.entries(webThreadSeconds(pid))
    .map(([name, s]) => [name, ((s - (threads[name] ?? 0)) / (CPU_MS / 1000)) * 100])
    .filter(([, p]) => p >= 0.05)
    .sort((a, b) => b[1] - a[1])
    .slice(0, 6);
  return { cpu, busiest };
}

const threadsLine = (busiest) => `    busiest web-process threads: ${busiest.map(([n, p]) => `${n} ${p.toFixed(2)}%`).join(", ") || "none"}`;

const percent = (c) => `${c.all.toFixed(1)}% of a core (UI ${c.ui.toFixed(1)}, web ${c.web.toFixed(1)}, network ${c.network.toFixed(1)})`;

async function settledCpu(exe, extraEnv) {
  const w = launch(exe, extraEnv);
  await w.painted();
  await sleep(SETTLE_MS);
  const seen = await watch(w.child.pid);
  await w.close();
  return seen;
}

// Per key: ms from starting xdotool to the window showing the key, and ms xdotool itself ran.
function typeKeys(w, n) {
  execFileSync("xdotool", ["search", "--name", "^Kivo$", "windowfocus", "--sync"], { env: w.env });
  const out = execFileSync(xtool, ["keypaint", "Kivo", String(n)], { env: w.env, encoding: "utf8" });
  return out.trim().split("\n").map((l) => l.split(" ").map(Number));
}

function keyFigures(rows) {
  const pick = (xs) => {
    const s = [...xs].sort((a, b) => a - b);
    return { p50: s[Math.floor(s.length * 0.5)], p95: s[Math.floor(s.length * 0.95)], max: s[s.length - 1] };
  };
  // Spawning xdotool is most of what load adds; after it ends, the rest is the window's.
  return { n: rows.length, sent: pick(rows.map((r) => r[0])), after: pick(rows.map((r) => r[0] - r[1])), xdotool: median(rows.map((r) => r[1])) };
}

const keys = (k) => `${k.n} keys: p50 ${k.sent.p50.toFixed(1)} ms, p95 ${k.sent.p95.toFixed(1)} ms, max ${k.sent.max.toFixed(1)} ms; ` +
  `after xdotool ended p50 ${k.after.p50.toFixed(1)} ms, p95 ${k.after.p95.toFixed(1)} ms (xdotool ran ${k.xdotool.toFixed(1)} ms)`;

async function conversation(backend) {
  task = { task: "conversation", backend: `127.0.0.1:${backend.port}` };
  const w = launch(programs.probe);
  try {
    const { token } = await w.report((r) => r.stage === "home", "the home page");
    const api = new ConvexHttpClient(backend.url);
    api.setAuth(token);
    const { activeId: companyId } = await api.query("companies:mine", {});
    await api.mutation("spaces:create", { companyId, kind: "commons", name: "Everyone" });
    await w.report((r) => r.stage === "conversation", "the conversation page");
    await sleep(SETTLE_MS);
    return { ...(await watch(w.child.pid)), pss: pssByRole(w.child.pid) };
  } finally {
    await w.close();
  }
}

const backend = await startBackend({ timeoutMs: 180000 });
// The real program's sign-in page talks to the address its export was built for.
const appBackend = await startAppBackend();
try {
  console.log(`window at rest and typing; ${cpus().length} cores, running on cores ${allowedCores()}, load average ${loadAverage()}`);
  console.log(appBackend.note);

  console.log(`\nsettled CPU, ${CPU_MS / 1000} s after ${SETTLE_MS / 1000} s of settling (goal <= 2% of a core)`);
  const restCores = watchCores();
  const minimalAtRest = await settledCpu(programs.minimal, { KIVO_BENCH_LIKE_HOST: "1" });
  console.log(`  minimal window            ${percent(minimalAtRest.cpu)}`);
  const signIn = await settledCpu(programs.host);
  console.log(`  host, sign-in page        ${percent(signIn.cpu)}`);
  console.log(threadsLine(signIn.busiest));
  console.log(`  meanwhile: cores ${allowedCores()} ${restCores().toFixed(0)}% busy, load average ${loadAverage()}`);

  // Both windows stay open, each on a display of its own, and take the keys in alternating
  // blocks: load that comes and goes meets both alike.
  console.log(`\nkey to paint in a text field, ${KEYS} keys each (a letter, then BackSpace) in blocks of ${KEY_BLOCK} ` +
    "taken in turn by the two windows; counted from starting xdotool");
  const second = await privateDisplay(xtool);
  const minimal = launch(programs.minimal, { KIVO_BENCH_LIKE_HOST: "1", KIVO_BENCH_FIELD: "1", ...screen.typingEnv });
  task = { task: "keys", backend: `127.0.0.1:${backend.port}` };
  const host = launch(programs.probe, second.typingEnv, second);
  try {
    await minimal.painted();
    const { focused } = await host.report((r) => r.field, "the e-mail field", 240000);
    if (!focused) throw new Error("the e-mail field did not take the focus");
    await sleep(3000);
    const cores = watchCores();
    const typed = { minimal: [], host: [] };
    for (let done = 0; done < KEYS; done += KEY_BLOCK) {
      typed.minimal.push(...typeKeys(minimal, KEY_BLOCK));
      typed.host.push(...typeKeys(host, KEY_BLOCK));
    }
    console.log(`  minimal window            ${keys(keyFigures(typed.minimal))}`);
    console.log(`  host, sign-in e-mail      ${keys(keyFigures(typed.host))}`);
    console.log(`  while typing: cores ${allowedCores()} ${cores().toFixed(0)}% busy (both windows, Xvfb and everyone else's work), ` +
      `load average ${loadAverage()}`);
  } finally {
    await Promise.all([minimal.close(), host.close()]);
    second.stop();
  }

  // Last: the conversation signs up on the first display's data folder.
  console.log(`\nsettled CPU on an idle conversation page, ${CPU_MS / 1000} s after ${SETTLE_MS / 1000} s of settling`);
  const idleCores = watchCores();
  try {
    const idle = await conversation(backend);
    console.log(`  host, conversation page   ${percent(idle.cpu)}; PSS ${idle.pss.total.toFixed(0)} MiB (web ${idle.pss.web.toFixed(0)})`);
    console.log(threadsLine(idle.busiest));
  } catch (e) {
    console.log(`  host, conversation page   not reached: ${e.message}`);
  }
  console.log(`  meanwhile: cores ${allowedCores()} ${idleCores().toFixed(0)}% busy, load average ${loadAverage()}`);
} finally {
  loopback.close();
  screen.stop();
  await backend.stop();
  await appBackend.stop();
}
