// What the main thread spends letting go of the members held for a shared part whose
// check found it unchanged (a presence beat that changed nothing shown): N members'
// live queries held for one part, let go of together, then held again by the next touch.
// Prints µs of CPU per member let go of, the median of a few batches.
//   node bench/backend/held.mjs [--members 500] [--rounds 2000]
// Pin it (taskset -c ...) to compare trees; KIVO_BENCH_ROOT=DIR bundles another tree.
import os from "node:os";
import { arg, treeModules } from "./treeModules.mjs";

const members = Number(arg("--members", 500));
const rounds = Number(arg("--rounds", 2000));

const mods = await treeModules(["sync/earlyCutoff", "sync/liveRecords"]);
const { EarlyCutoff } = mods["sync/earlyCutoff"];
const { hold } = mods["sync/liveRecords"];

let news = 0;
const cutoff = new EarlyCutoff({ latest: () => 1n, forget() {}, send() {}, refile: () => null, stale() {}, run() {}, isKept: () => true, onNews: () => news++ });
const record = { key: "presence", validFrom: 2n, staleAt: null, digest: "d", checking: null, history: new Map(), touches: new Map(), dependents: new Set(), holding: new Set() };
const subs = Array.from({ length: members }, (_, m) => ({ key: `q${m}`, ts: 1n, staleAt: 2n, held: new Set(), users: new Set([m]) }));
for (const sub of subs) record.dependents.add(sub);

const batches = [];
const BATCH = 100;
for (let r = 0; r < rounds; r += BATCH) {
  let cpu = 0;
  for (let b = 0; b < BATCH; b++) {
    for (const sub of subs) hold(sub, record);
    const t0 = process.cpuUsage();
    // Computed again by a member's run, the same as before: everyone held for it keeps their result.
    cutoff.refiled(record, "d");
    const t = process.cpuUsage(t0);
    cpu += t.user + t.system;
  }
  batches.push(cpu / BATCH / members);
}
if (record.holding.size || subs.some((s) => s.held.size)) throw new Error("members still held");
batches.sort((a, b) => a - b);
console.log(`${members} members held for one part, let go of ${rounds} times (${news / rounds} news each); load ${os.loadavg().map((x) => x.toFixed(1)).join(" ")}`);
console.log(`main thread per member let go of, median of ${batches.length} batches: ${(1000 * batches[Math.floor(batches.length / 2)]).toFixed(1)} ns`);
