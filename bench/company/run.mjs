// A company on one backend: members connect step by step (50 → 100 → 200 → 500 →
// 1,000 → 2,000), spread over several client processes, each holding the rail and one
// open conversation as the front end does and sending at chat rates. Per step: send →
// seen by every member holding the conversation (p50/p99 by space size), send → the
// rail row of its space shows it to a member holding another conversation (each such
// sight; a message overtaken by the next one in its space is never shown), the send's
// round trip, messages missed, the backend's CPU per thread kind and its memory.
//   node bench/company/run.mjs [--max N] [--quick] [--clients K] [--data DIR] [--interval S] [--workers W] [--backend-cores LIST] [--timeline FILE [--min-holders N]]
// The company is built once and kept in the data folder (default: a folder under the
// system's temporary one), reused by later runs of the same or a smaller --max.
// --workers sets the backend's query workers (default: its own choice for the cores it
// may use). Memory per member is also given as the step's growth over the members it added.
import os from "node:os";
import { pct } from "./wire.mjs";
import { threadCpu, rssMb, workerCpu, workerShares } from "./proc.mjs";
import { arg, byCause, log, memberPlan, openCompany } from "./setup.mjs";
import { breakdown } from "./timeline.mjs";

const quick = process.argv.includes("--quick");
const max = Number(arg("--max", quick ? 200 : 2000));
const clients = Number(arg("--clients", 4));
const intervalMs = Number(arg("--interval", 60)) * 1000;
const durationMs = quick ? 15_000 : 30_000;
const graceMs = 5_000;
const STEPS = [50, 100, 200, 500, 1000, 2000].filter((n) => n <= max);

const { backend, company, ask, health, clients: fork, close } = await openCompany(max);

// Where each member looks: the commons, their loop or one of their duets.
const spacesOf = new Map();
for (const s of company.spaces) for (const i of s.members) (spacesOf.get(i) ?? spacesOf.set(i, []).get(i)).push(s);
const sizeOf = new Map(company.spaces.map((s) => [s.spaceId, s.members.length]));
const plan = company.people.map((_, i) => {
  const mine = spacesOf.get(i) ?? [];
  const pick = (kind) => mine.filter((s) => s.kind === kind);
  const r = (i * 7919) % 10;
  const choice = r < 3 ? pick("commons") : r < 7 ? pick("loop") : pick("duet");
  const open = (choice.length ? choice : mine)[i % Math.max(1, (choice.length ? choice : mine).length)];
  // A third of the members look at the window: they beat presence and mark read.
  return memberPlan(company, i, open.spaceId, i % 3 === 0);
});
const procs = fork(clients);

/** Each function's re-runs over a step, per message sent, and how many of them changed nothing. */
function perFunction(before = {}, after = {}, sent) {
  const out = {};
  for (const [name, a] of Object.entries(after)) {
    const b = before[name] ?? { runs: 0, same: 0 };
    const runs = a.runs - b.runs;
    if (runs) out[name] = `${(runs / Math.max(1, sent)).toFixed(1)} (${(((a.same - b.same) / Math.max(1, sent))).toFixed(1)})`;
  }
  return out;
}

const bucket = (n) => (n <= 2 ? "duet 2" : n <= 40 ? "loop 8-40" : `commons ${n}`);
const ms = (x) => (Number.isFinite(x) ? `${Math.round(x)}` : "-");
/** Waits by space size: "size: p50/p99 (n)", sizes in order. */
const perSize = (waits) => [...waits].sort().map(([b, xs]) => `${b}: ${ms(pct(xs, 50))}/${ms(pct(xs, 99))} (${xs.length})`).join(", ");
const rows = [];
/** Each step's measured time, for the timeline's breakdown per step. */
const windows = [];
let connected = 0;
let rssBefore = rssMb(backend.pid);
try {
  for (const n of STEPS) {
    const fresh = plan.slice(connected, n);
    const t0 = Date.now();
    await Promise.all(procs.map((p, k) => ask(p, { type: "connect", url: backend.url, members: fresh.filter((_, i) => i % clients === k) }, "connected")));
    connected = n;
    log(`${n} members connected (${((Date.now() - t0) / 1000).toFixed(0)} s); measuring ${durationMs / 1000} s`);
    const holders = new Map();
    for (const m of plan.slice(0, n)) holders.set(m.openSpaceId, (holders.get(m.openSpaceId) ?? 0) + 1);
    const before = await health();
    const cpuBefore = threadCpu(backend.pid, before.queryThreads);
    const eachBefore = workerCpu(backend.pid, before.queryThreads);
    const wall0 = Date.now();
    const parts = await Promise.all(procs.map((p) => ask(p, { type: "measure", durationMs, intervalMs, graceMs }, "measured")));
    const after = await health();
    const measuredTo = Date.now();
    const cpuAfter = threadCpu(backend.pid, after.queryThreads);
    const eachAfter = workerCpu(backend.pid, after.queryThreads);
    const wall = (Date.now() - wall0) / 1000;
    const seen = new Map();
    for (const part of parts) for (const [id, [count, at]] of part.seen) {
      const s = seen.get(id) ?? [0, 0];
      seen.set(id, [s[0] + count, Math.max(s[1], at)]);
    }
    const railSeen = new Map();
    for (const part of parts) for (const [nonce, ats] of part.railSeen) (railSeen.get(nonce) ?? railSeen.set(nonce, []).get(nonce)).push(...ats);
    const sends = parts.flatMap((p) => p.sends);
    const railBySize = new Map();
    for (const s of sends.filter((x) => x.id)) {
      const b = bucket(sizeOf.get(s.spaceId));
      const waits = railBySize.get(b) ?? railBySize.set(b, []).get(b);
      for (const at of railSeen.get(s.nonce) ?? []) waits.push(at - s.t0);
    }
    const bySize = new Map();
    let missed = 0;
    const all = [];
    for (const s of sends.filter((x) => x.id)) {
      const [count, at] = seen.get(s.id) ?? [0, 0];
      if (count < holders.get(s.spaceId)) {
        missed++;
        continue;
      }
      const b = bucket(sizeOf.get(s.spaceId));
      (bySize.get(b) ?? bySize.set(b, []).get(b)).push(at - s.t0);
      all.push(at - s.t0);
    }
    // Clock ticks are hundredths of a second on Linux.
    const cpu = {};
    for (const kind of Object.keys(cpuAfter)) cpu[kind] = Math.round((cpuAfter[kind] - (cpuBefore[kind] ?? 0)) / wall);
    const rtts = sends.map((s) => s.rtt);
    const rss = rssMb(backend.pid);
    const added = n - (rows.at(-1)?.n ?? 0);
    rows.push({
      n,
      sent: sends.length,
      failed: sends.filter((s) => !s.id).length,
      missed,
      bySize: perSize(bySize),
      p99: pct(all, 99),
      railBySize: perSize(railBySize),
      rtt: `${ms(pct(rtts, 50))}/${ms(pct(rtts, 99))}`,
      cpu: Object.entries(cpu).map(([k, v]) => `${k} ${v}%`).join(", "),
      // Every tick is 10 ms of CPU.
      cpuPerMessage: Math.round((10 * Object.keys(cpuAfter).reduce((sum, k) => sum + cpuAfter[k] - (cpuBefore[k] ?? 0), 0)) / Math.max(1, sends.length)),
      mainPerMessage: Math.round((10 * ((cpuAfter.main ?? 0) - (cpuBefore.main ?? 0))) / Math.max(1, sends.length)),
      rss,
      rssPerAdded: (rss - rssBefore) / added,
      workers: after.queryThreads.length,
      eachWorker: workerShares(eachBefore, eachAfter, wall),
      live: `${after.liveQueries}/${after.sharedResults}`,
      // Each worker's share of the step it sat idle between shares while queries waited (an older backend does not say).
      idle: after.workersIdleMs === undefined ? "-" : `${((100 * (after.workersIdleMs - before.workersIdleMs)) / (1000 * wall * Math.max(1, after.queryThreads.length))).toFixed(1)}%`,
      // Runs per message, and the share of them whose reads changed (filed again).
      runsPerMessage: Math.round((after.runs - before.runs) / Math.max(1, sends.length)),
      refiled: `${Math.round((100 * (after.refiled - before.refiled)) / Math.max(1, after.runs - before.runs))}%`,
      // Shared parts the workers computed rather than found kept.
      partsPerMessage: Math.round(((after.partsComputed ?? NaN) - (before.partsComputed ?? NaN)) / Math.max(1, sends.length)),
      // Of those, per message, computed again while a good version was on record: parts of many dependents, and others (an older backend does not say).
      partsAgain: after.computedAgain ? ["wide", "narrow"].map((k) => ((after.computedAgain[k] - before.computedAgain[k]) / Math.max(1, sends.length)).toFixed(1)).join("/") : "-",
      // Live queries run, and shared parts computed afresh after a touch (found unchanged), per second.
      runsPerSecond: `${Math.round((after.runs - before.runs) / wall)} (${Math.round(((after.checks ?? 0) - (before.checks ?? 0)) / wall)}/${Math.round(((after.unchanged ?? 0) - (before.unchanged ?? 0)) / wall)})`,
      byFunction: perFunction(before.byFunction, after.byFunction, sends.length),
      byCause: byCause(before.byCause, after.byCause, sends.length),
      load: os.loadavg().map((x) => x.toFixed(1)).join(" "),
    });
    rssBefore = rss;
    windows.push({ name: `step ${n}`, from: wall0, to: measuredTo });
    log(JSON.stringify(rows.at(-1)));
  }
} finally {
  await close();
}

console.log(`company bench: ${clients} client processes, each member sends every ${intervalMs / 1000} s on average (1 in 10 a burst of 3), ${durationMs / 1000} s per step`);
console.log("members | sent | failed | missed | send → seen by all holders p50/p99 ms (n) by space | send → rail row shows it, members not holding it p50/p99 ms (sights) by space | rtt p50/p99 ms | backend CPU per thread kind (query workers: each) | CPU ms/message | main thread ms/message | RSS MB | MB/member | MB/member added | live queries/shared results | runs/message (reads changed) | workers idle while queries waited | shared parts computed/message (again: many dependents/others) | runs/s (shared re-computed/unchanged) | load 1/5/15");
for (const r of rows) {
  console.log(`${r.n} | ${r.sent} | ${r.failed} | ${r.missed} | ${r.bySize} | ${r.railBySize} | ${r.rtt} | ${r.cpu} (${r.workers}: ${r.eachWorker}) | ${r.cpuPerMessage} | ${r.mainPerMessage} | ${r.rss} | ${(r.rss / r.n).toFixed(2)} | ${r.rssPerAdded.toFixed(2)} | ${r.live} | ${r.runsPerMessage} (${r.refiled}) | ${r.idle} | ${r.partsPerMessage} (${r.partsAgain}) | ${r.runsPerSecond} | ${r.load}`);
}
console.log("\nre-runs per message by function: runs (of them with the same result as before)");
const names = [...new Set(rows.flatMap((r) => Object.keys(r.byFunction)))].sort();
console.log(`function | ${rows.map((r) => r.n).join(" | ")}`);
for (const name of names) console.log(`${name} | ${rows.map((r) => r.byFunction[name] ?? "-").join(" | ")}`);
console.log("\nre-runs per message by what sent them (the first commit that touched them since their last run)");
for (const r of rows) console.log(`${r.n} | ${r.byCause}`);
const holding = rows.filter((r) => r.missed === 0 && r.p99 <= 200).map((r) => r.n);
console.log(`largest step with p99 ≤ 200 ms and nothing missed: ${holding.length ? Math.max(...holding) : "none"}`);
const timeline = arg("--timeline", null);
// Per step: the saturated last step would hide where a message waits in the others.
if (timeline) for (const w of windows) console.log(`\n${breakdown(timeline, Number(arg("--min-holders", 20)), w)}`);
process.exit(0);
