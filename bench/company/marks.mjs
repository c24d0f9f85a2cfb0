// What the main thread spends per mutation of the app's own, without sockets or live
// queries: the kept company's members mark its commons read, each a mutation run
// in-process by the real runtime (grouped as they arrive together), one message sent
// before each round so that marks record reads. After rounds to warm up, prints microseconds of the main
// thread per mutation, with and without the commits' time, per round and the median, and
// the main thread's own CPU per mutation (the commits' syncs run on another thread).
// KIVO_BENCH_ROOT=DIR runs another tree's runtime (its sources, bundled here).
// --here: a tree with a writer thread runs its groups on the main thread all the same.
// --together K: the marks arrive K at a time, each K in a commit of their own (about 3
// in the company ramp's commons, where members mark as the message reaches each of them).
//   node bench/company/marks.mjs [--members N] [--rounds R] [--size S] [--loop] [--together K] [--here]
import os from "node:os";
import { randomBytes } from "node:crypto";
import path from "node:path";
import { cpSync, existsSync, mkdirSync, readFileSync, rmSync, symlinkSync } from "node:fs";
import { createRequire } from "node:module";
import { pathToFileURL } from "node:url";
import { root } from "./wire.mjs";
import { arg, log } from "./setup.mjs";
import { mainThreadCpuUs } from "./proc.mjs";

const members = Number(arg("--members", 300));
const rounds = Number(arg("--rounds", 16));
/** Rounds first run to warm the code up, not counted. */
const WARM_UP = 6;
const size = Number(arg("--size", 500));
const together = Number(arg("--together", 0));

const req = createRequire(path.join(root, "backend", "package.json"));
const { build } = req("esbuild");
const Database = req("better-sqlite3");

const kept = path.join(os.tmpdir(), `kivo-company-${size}`);
const dir = path.join(os.tmpdir(), `kivo-marks-${process.pid}`);
rmSync(dir, { recursive: true, force: true });
mkdirSync(dir, { recursive: true });
// Also when the run fails part way.
process.on("exit", () => rmSync(dir, { recursive: true, force: true }));
cpSync(path.join(kept, "kivo.sqlite3"), path.join(dir, "kivo.sqlite3"));

// The runtime's modules, bundled from the tree's sources; their packages are the tree's.
symlinkSync(path.join(root, "backend", "node_modules"), path.join(dir, "node_modules"));
const out = path.join(dir, "lib");
// A tree that runs its groups on a writer thread gets that thread's script too.
const writerSource = path.join(root, "backend", "src", "runtime", "writerThread.ts");
const threaded = existsSync(writerSource) && !process.argv.includes("--here");
await build({
  entryPoints: {
    runtime: path.join(root, "backend", "src", "runtime.ts"),
    storage: path.join(root, "backend", "src", "storage.ts"),
    functions: path.join(root, "backend", "src", "functions.ts"),
    ...(threaded ? { writerThread: writerSource } : {}),
  },
  outdir: out,
  bundle: true,
  splitting: true,
  platform: "node",
  format: "esm",
  packages: "external",
  outExtension: { ".js": ".mjs" },
  logLevel: "silent",
});
const load = async (name) => import(pathToFileURL(path.join(out, `${name}.mjs`)).href);
process.chdir(path.join(root, "backend"));
const env = JSON.parse(readFileSync(path.join(kept, "env.json"), "utf8"));
for (const [k, v] of Object.entries(env)) if (!k.startsWith("KIVO_")) process.env[k] = v;
process.env.CONVEX_SITE_URL = process.env.CONVEX_CLOUD_URL = process.env.SITE_URL = "http://127.0.0.1:1";

const company = JSON.parse(readFileSync(path.join(kept, "company.json"), "utf8"));
// --loop: the marks land in the company's largest loop instead, where the access check reads each member's row.
const kind = process.argv.includes("--loop") ? "loop" : "commons";
const commons =
  kind === "loop"
    ? company.spaces.filter((s) => s.kind === "loop").sort((a, b) => b.members.length - a.members.length)[0]
    : company.spaces.find((s) => s.kind === "commons" && s.members.length >= members);
if (!commons) throw new Error(`no ${kind} of ${members} members in the company of ${size}`);
const marking = Math.min(members, commons.members.length);

// A signed-in session per member, as a token names it.
const sessions = new Map();
{
  const db = new Database(path.join(dir, "kivo.sqlite3"), { readonly: true });
  for (const { json } of db.prepare("SELECT json FROM docs WHERE tbl = 'authSessions'").all()) {
    const s = JSON.parse(json);
    sessions.set(s.userId, s._id);
  }
  db.close();
}
const identity = (i) => {
  const userId = company.people[i].userId;
  const subject = `${userId}|${sessions.get(userId)}`;
  return { subject, issuer: "http://127.0.0.1:1", tokenIdentifier: `http://127.0.0.1:1|${subject}` };
};

const { Runtime } = await load("runtime");
const { Store } = await load("storage");
const { Functions } = await load("functions");
const store = new Store(path.join(dir, "kivo.sqlite3"));
const functions = await Functions.load(path.join(root, "web", "convex"), path.join(dir, "bundle"));
store.applySchema([...functions.schema.tables, { tableName: "_scheduled_functions", indexes: [{ indexDescriptor: "by_state", fields: ["state.kind", "scheduledTime"] }] }, { tableName: "_storage", indexes: [] }]);
const writerScript = threaded ? pathToFileURL(path.join(out, "writerThread.mjs")) : undefined;
const rt = new Runtime({ store, functions, filesDir: path.join(dir, "files"), apiUrl: "http://127.0.0.1:1", secret: Buffer.alloc(32), onCommit: () => {}, log: () => {}, writerScript });

const who = commons.members.slice(0, marking);
const ids = who.map(identity);
const spaceId = commons.spaceId;
const figures = [];
for (let r = 0; r < WARM_UP + rounds; r++) {
  const enc = { v: 1, iv: randomBytes(12).toString("base64"), ct: randomBytes(60).toString("base64") };
  const sent = await rt.runMutation("messages:send", { spaceId, enc, mentionHandles: [] }, ids[r % ids.length]);
  if (!sent.ok) throw new Error(sent.message);
  // Marks a little apart, so that each moves.
  await new Promise((resolve) => setTimeout(resolve, 5));
  const before = rt.commits;
  const cpu0 = process.cpuUsage();
  const main0 = mainThreadCpuUs();
  const t0 = performance.now();
  const mark = (id) => rt.runMutation("spaces:markRead", { spaceId }, id);
  const outcomes = [];
  if (together > 0) for (let i = 0; i < ids.length; i += together) outcomes.push(...(await Promise.all(ids.slice(i, i + together).map(mark))));
  else outcomes.push(...(await Promise.all(ids.map(mark))));
  const wall = performance.now() - t0;
  const cpu = process.cpuUsage(cpu0);
  const main = mainThreadCpuUs() - main0;
  const failed = outcomes.find((o) => !o.ok);
  if (failed) throw new Error(failed.message);
  const after = rt.commits;
  const commitMs = after.commitMs - before.commitMs;
  if (r >= WARM_UP) figures.push({ wall: (1000 * wall) / marking, outside: (1000 * (wall - commitMs)) / marking, cpu: (cpu.user + cpu.system) / marking, main: main / marking, groups: after.groups - before.groups });
}
const median = (k) => figures.map((f) => f[k]).sort((a, b) => a - b)[Math.floor(figures.length / 2)];
for (const [i, f] of figures.entries()) log(`round ${i}: ${f.wall.toFixed(0)} us per mark (${f.outside.toFixed(0)} outside commits), CPU ${f.cpu.toFixed(0)} us (main thread ${f.main.toFixed(0)}), ${f.groups} commits`);
console.log(`${marking} members mark a ${kind} read, ${rounds} rounds, ${threaded ? "on the writer thread" : "on the main thread"}; load ${os.loadavg().map((x) => x.toFixed(1)).join(" ")}`);
console.log(`main thread per mark, median: ${median("wall").toFixed(0)} us, of it outside commits ${median("outside").toFixed(0)} us; CPU ${median("cpu").toFixed(0)} us, main thread's CPU ${median("main").toFixed(0)} us`);
await rt.close?.();
store.close();
functions.dispose?.();
process.exit(0);
