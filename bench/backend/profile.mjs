// Summarises a V8 CPU profile (node --cpu-prof): self time by function, and the total
// time under chosen functions, so a change in a query run's fixed cost shows as figures.
// usage: node bench/backend/profile.mjs <file.cpuprofile> [--top N] [--under name,name] [--below name[:line] [--depth D]] [--from S] [--to S] [--seconds]
// --below: where the time under a function goes, by its callees' chains up to --depth
// deep (3), each at least 2% of it: whether a path's cost is its own or what it calls.
// --from/--to keep only the samples taken that many seconds after the profile began (a
// bench's sends rather than its set-up); --seconds prints the busy time of each second first,
// to find them. A sample's time runs until the next sample, so on a busy machine a thread's
// time off the CPU lands on what it was doing: a post that wakes another thread on the same
// cores looks costly. `perf record -e cpu-clock` counts time on the CPU only.
import { readFileSync } from "node:fs";

const file = process.argv[2];
const arg = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i < 0 ? fallback : process.argv[i + 1];
};
const top = Number(arg("--top", 25));
const under = String(arg("--under", "")).split(",").filter(Boolean);
const below = arg("--below", null);
const depth = Number(arg("--depth", 3));
const profile = JSON.parse(readFileSync(file, "utf8"));
const byId = new Map(profile.nodes.map((n) => [n.id, n]));
const parent = new Map();
for (const n of profile.nodes) for (const c of n.children ?? []) parent.set(c, n.id);
const from = Number(arg("--from", 0)) * 1e6;
const to = Number(arg("--to", Infinity)) * 1e6;
const idleNames = ["(idle)", "(program)", "(garbage collector)"];
const self = new Map();
const busyBySecond = [];
let at = 0;
for (let i = 0; i < profile.samples.length; i++) {
  const dt = profile.timeDeltas[i] ?? 0;
  at += dt;
  if (byId.get(profile.samples[i]).callFrame.functionName !== "(idle)") busyBySecond[Math.floor(at / 1e6)] = (busyBySecond[Math.floor(at / 1e6)] ?? 0) + dt;
  if (at < from || at >= to) continue;
  self.set(profile.samples[i], (self.get(profile.samples[i]) ?? 0) + dt);
}
if (process.argv.includes("--seconds")) console.log(`busy ms per second: ${Array.from(busyBySecond, (t, s) => `${s}:${Math.round((t ?? 0) / 1000)}`).join(" ")}`);
const label = (n) => `${n.callFrame.functionName || "(anonymous)"} ${n.callFrame.url.split("/").slice(-2).join("/")}:${n.callFrame.lineNumber + 1}`;
const total = [...self.values()].reduce((a, b) => a + b, 0);
const idle = [...self].filter(([id]) => idleNames.includes(byId.get(id).callFrame.functionName));
const bySelf = new Map();
for (const [id, t] of self) bySelf.set(label(byId.get(id)), (bySelf.get(label(byId.get(id))) ?? 0) + t);
console.log(`${file}: ${(total / 1000).toFixed(0)} ms sampled; ${idle.map(([id, t]) => `${byId.get(id).callFrame.functionName} ${(t / 1000).toFixed(0)} ms`).join(", ")}`);
console.log(`self time, top ${top}:`);
for (const [name, t] of [...bySelf].sort((a, b) => b[1] - a[1]).slice(0, top)) console.log(`  ${(t / 1000).toFixed(1).padStart(8)} ms  ${name}`);
for (const name of under) {
  // Time spent in or below any frame of this name (counted once per sample).
  let t = 0;
  for (const [id, dt] of self) {
    for (let n = id; n !== undefined; n = parent.get(n)) {
      if (byId.get(n).callFrame.functionName === name) {
        t += dt;
        break;
      }
    }
  }
  console.log(`under ${name}: ${(t / 1000).toFixed(1)} ms (${((100 * t) / total).toFixed(1)}% of samples)`);
}
if (below) {
  // A name with a line picks one of several functions of that name.
  const named = (n) => (below.includes(":") ? `${n.callFrame.functionName}:${n.callFrame.lineNumber + 1}` : n.callFrame.functionName) === below;
  const chains = new Map();
  let t = 0;
  for (const [id, dt] of self) {
    const stack = [];
    for (let n = id; n !== undefined; n = parent.get(n)) stack.push(byId.get(n));
    stack.reverse();
    const i = stack.findIndex(named);
    if (i < 0) continue;
    t += dt;
    const callees = stack.slice(i + 1).map((n) => `${n.callFrame.functionName || "(anonymous)"}:${n.callFrame.lineNumber + 1}`);
    chains.set("(self)", (chains.get("(self)") ?? 0) + (callees.length ? 0 : dt));
    for (let d = 1; d <= Math.min(depth, callees.length); d++) {
      const chain = callees.slice(0, d).join(" > ");
      chains.set(chain, (chains.get(chain) ?? 0) + dt);
    }
  }
  console.log(`below ${below}: ${(t / 1000).toFixed(1)} ms`);
  for (const [chain, dt] of [...chains].sort((a, b) => (a[0] < b[0] ? -1 : 1))) if (dt >= 0.02 * t) console.log(`  ${(dt / 1000).toFixed(1).padStart(8)} ms  ${chain}`);
}
