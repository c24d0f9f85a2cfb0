// Profiling helpers of the conversation benches: a build whose names are kept, a
// Chromium trace and a CPU profile of a page over a run, and their summaries.
import { spawnSync } from "node:child_process";
import { webDir } from "./history.mjs";

/**
 * How much of the page a frame restyled and laid out, and what asked for it: the
 * elements each style recalculation walked, the layout objects dirty of all, and the
 * most frequent invalidations by element and reason.
 */
export function restyledAndLaidOut(events, page, start, end) {
  const inFrame = events.filter((e) => `${e.pid}:${e.tid}` === page && e.ts >= start && e.ts < end);
  const styled = inFrame.filter((e) => e.name === "UpdateLayoutTree" && e.ph === "X").map((e) => e.args?.elementCount ?? 0);
  const layouts = inFrame.filter((e) => e.name === "Layout" && e.ph === "X").map((e) => `${e.args?.beginData?.dirtyObjects ?? "?"}/${e.args?.beginData?.totalObjects ?? "?"}`);
  const reasons = new Map();
  for (const e of inFrame) {
    if (!e.name.endsWith("InvalidationTracking")) continue;
    const d = e.args?.data ?? {};
    const what = `${e.name.replace("InvalidationTracking", "")} ${d.nodeName ?? ""} ${d.reason ?? d.changedClass ?? d.changedAttribute ?? d.changedPseudo ?? ""}`.trim();
    reasons.set(what, (reasons.get(what) ?? 0) + 1);
  }
  const topReasons = [...reasons].sort((x, y) => y[1] - x[1]).slice(0, 6).map(([n, c]) => `${n} ×${c}`).join("; ");
  return `style recalcs walked ${styled.join("+") || 0} elements; layouts dirty/total ${layouts.join(", ") || "none"}; invalidations: ${topReasons || "none"}`;
}


/** Self time by function from a CPU profile. */
export function profileSummary(profile, top = 35) {
  const self = new Map();
  const dt = new Map(profile.nodes.map((n) => [n.id, 0]));
  for (let i = 0; i < profile.samples.length; i++) dt.set(profile.samples[i], dt.get(profile.samples[i]) + (profile.timeDeltas[i] ?? 0));
  for (const n of profile.nodes) {
    const f = n.callFrame;
    const where = f.url ? `${f.url.split("/").pop()}:${f.lineNumber + 1}:${f.columnNumber + 1}` : "";
    const key = `${f.functionName || "(anon)"} ${where}`;
    self.set(key, (self.get(key) ?? 0) + dt.get(n.id) / 1000);
  }
  return [...self].sort((a, b) => b[1] - a[1]).slice(0, top).map(([n, d]) => `${d.toFixed(0).padStart(6)} ms  ${n}`).join("\n");
}

/** The names of the functions on the stack of a profile's node, each once (a node id to a set). */
export function stackNames(profile) {
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const parent = new Map();
  for (const n of profile.nodes) for (const c of n.children ?? []) parent.set(c, n.id);
  return (id) => {
    const names = new Set();
    for (let at = id; at !== undefined; at = parent.get(at)) names.add(byId.get(at).callFrame.functionName || "(anon)");
    return names;
  };
}

/** Time with each function on the stack (its callees included), counted once per sample: what a render or a component costs in all. */
export function inclusiveSummary(profile, top = 30) {
  const namesAt = stackNames(profile);
  const total = new Map();
  const skip = new Set(["(root)", "(program)", "(idle)", "(garbage collector)", "(anon)", ""]);
  for (let i = 0; i < profile.samples.length; i++) {
    const dt = (profile.timeDeltas[i] ?? 0) / 1000;
    for (const name of namesAt(profile.samples[i])) if (!skip.has(name)) total.set(name, (total.get(name) ?? 0) + dt);
  }
  const sorted = [...total].sort((a, b) => b[1] - a[1]);
  const line = ([n, d]) => `${d.toFixed(0).padStart(6)} ms  ${n}`;
  // Components (and hooks) by name: what a render of the page is spent on.
  const ours = sorted.filter(([n]) => /^(use)?[A-Z]/.test(n) && !/^(Object|Array|Promise|Map|Set|JSON|Function)\b/.test(n));
  return `${sorted.slice(0, top).map(line).join("\n")}\n  components and hooks:\n${ours.slice(0, top).map(line).join("\n")}`;
}


/** The export with its names kept, so that a profile reads by function. */
export function buildUnmangled(env) {
  const built = spawnSync("npx", ["next", "build", "--no-mangling"], { cwd: webDir, env: { ...process.env, ...env }, encoding: "utf8" });
  if (built.status !== 0) throw new Error(built.stdout + built.stderr);
}

// Invalidation tracking names what asked for each restyle and layout, at a cost: the traced
// burst's frames read longer than the profiled one's. LIGHT_TRACE=1 leaves it out, to
// compare two trees' time in style, layout and paint.
const traceCategories = () =>
  `devtools.timeline,disabled-by-default-devtools.timeline${process.env.LIGHT_TRACE ? "" : ",disabled-by-default-devtools.timeline.invalidationTracking"},v8.execute,blink,blink.user_timing,cc`;

/** A trace of each session's browser over `run`, all at once (with JS samples on `samples`): their events. */
export async function tracedAll(sessions, run, { samples = false } = {}) {
  const all = sessions.map((cdp) => {
    const events = [];
    cdp.on("Tracing.dataCollected", (e) => events.push(...e.value));
    return { events, done: new Promise((r) => cdp.once("Tracing.tracingComplete", r)) };
  });
  for (const cdp of sessions) await cdp.send("Tracing.start", { categories: traceCategories() + (samples ? ",disabled-by-default-v8.cpu_profiler" : ""), transferMode: "ReportEvents" });
  await run();
  for (const cdp of sessions) await cdp.send("Tracing.end");
  await Promise.all(all.map((x) => x.done));
  return all.map((x) => x.events);
}

export const traced = async (cdp, run) => (await tracedAll([cdp], run))[0];

/** A CPU profile of each session's page over `run`, all at once. */
export async function profiledAll(sessions, run) {
  for (const cdp of sessions) {
    await cdp.send("Profiler.enable");
    await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
    await cdp.send("Profiler.start");
  }
  await run();
  const profiles = [];
  for (const cdp of sessions) profiles.push((await cdp.send("Profiler.stop")).profile);
  return profiles;
}

export const profiled = async (cdp, run) => (await profiledAll([cdp], run))[0];
