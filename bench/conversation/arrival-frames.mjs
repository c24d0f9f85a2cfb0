// What one arriving message costs the watcher's whole browser while the other member
// sends into a 200-row loop: a Chromium trace of all its processes, printed as the busy
// time of each thread (the page's main thread, its compositor and raster workers, the
// display compositor), and the page's main-thread frames split into the frames that
// render an arrival and the others (those that only tick the motions), each by phase and
// with the time its thread was on a core.
//   node bench/conversation/arrival-frames.mjs [count] [mode]    (defaults 40, sends)
// mode "sends": the other member sends `count` messages as fast as it can.
// mode "swap" / "append": no backend traffic; the page's last row is copied in at the
// end `count` times, each in its own frame, with ("swap") or without ("append") the
// first row taken out: what the list's sliding window costs the rendering by itself.
// REDUCED_MOTION=1 runs the watcher's page under reduced motion: what the motions cost;
// EXTRA_CSS="..." adds a style sheet to it (one motion taken out, to price it alone).
// INVALIDATIONS=1 adds what asked for each restyle and layout outside the arrival
// frames (it slows the scripts down).
import { nextBuild } from "../../web/tools/next-build.mjs";
import { onStack } from "./stack.mjs";
import { watchedLoop } from "./probes.mjs";

const count = Number(process.argv[2] ?? 40);
const mode = process.argv[3] ?? "sends";
const distDir = `out-bench-arrivals-${process.pid}`;
const categories = ["toplevel", "devtools.timeline", "disabled-by-default-devtools.timeline", "cc", "viz", "gpu", "blink"];
if (process.env.INVALIDATIONS) categories.push("disabled-by-default-devtools.timeline.invalidationTracking");

/** In the page: the last row copied in at the end, each in a frame of its own. */
async function copyRows([n, swap]) {
  const list = document.querySelector(".convo-rows");
  const scroller = document.querySelector(".convo-scroll");
  const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
  for (let i = 0; i < n; i++) {
    await frame();
    const rows = list.querySelectorAll(":scope > .msg:not(.typing-row), :scope > .msg-block > .msg");
    const copy = rows[rows.length - 1].cloneNode(true);
    copy.setAttribute("data-mid", `copy${i}`);
    copy.classList.add("fresh");
    rows[rows.length - 1].after(copy);
    if (swap) rows[0].remove();
    scroller.scrollTop = scroller.scrollHeight;
    await frame();
    await new Promise((r) => setTimeout(r, 80));
  }
}

/** Busy time of each thread: the union of its trace events' spans. */
function busyByThread(events) {
  const threads = new Map(events.filter((e) => e.name === "thread_name").map((e) => [`${e.pid}:${e.tid}`, e.args.name]));
  const processes = new Map(events.filter((e) => e.name === "process_name").map((e) => [e.pid, e.args.name]));
  const spans = new Map();
  for (const e of events) {
    if (e.ph !== "X" || !e.dur) continue;
    const key = `${e.pid}:${e.tid}`;
    if (!spans.has(key)) spans.set(key, []);
    spans.get(key).push([e.ts, e.ts + e.dur]);
  }
  const busy = [];
  for (const [key, xs] of spans) {
    xs.sort((x, y) => x[0] - y[0]);
    let total = 0;
    let [from, to] = xs[0];
    for (const [s, e] of xs) {
      if (s > to) {
        total += to - from;
        [from, to] = [s, e];
      } else to = Math.max(to, e);
    }
    total += to - from;
    busy.push({ key, name: `${processes.get(Number(key.split(":")[0])) ?? "?"} / ${threads.get(key) ?? key}`, ms: total / 1000 });
  }
  return busy.sort((x, y) => y.ms - x.ms);
}

const PHASES = { raf: "FireAnimationFrame", style: "UpdateLayoutTree", layout: "Layout", prepaint: "PrePaint", paint: "Paint", layerize: "Layerize", commit: "Commit", intersections: "IntersectionObserverController::computeIntersections" };

/** The page's main-thread frames, arrival frames (a frame callback over 2 ms) apart, each by phase. */
function framesByPhase(events, main) {
  const onMain = events.filter((e) => `${e.pid}:${e.tid}` === main && e.ph === "X").sort((x, y) => x.ts - y.ts);
  const kinds = { arrival: [], other: [] };
  const asked = new Map();
  for (const f of onMain.filter((e) => e.name === "ProxyMain::BeginMainFrame")) {
    const inside = events.filter((e) => `${e.pid}:${e.tid}` === main && e.ts >= f.ts && e.ts < f.ts + f.dur);
    const arrival = inside.some((e) => e.name === "FireAnimationFrame" && e.dur > 2000);
    // Thread time against wall time: a frame long for want of a core runs well under 100 %.
    const frame = { ms: f.dur / 1000, cpu: (f.tdur ?? f.dur) / 1000 };
    for (const [k, name] of Object.entries(PHASES)) frame[k] = inside.filter((e) => e.name === name && e.ph === "X").reduce((t, e) => t + e.dur / 1000, 0);
    kinds[arrival ? "arrival" : "other"].push(frame);
    if (arrival) continue;
    for (const e of inside) {
      if (!e.name.endsWith("InvalidationTracking")) continue;
      const d = e.args?.data ?? {};
      const what = `${e.name.replace("InvalidationTracking", "")} ${d.nodeName ?? ""} ${d.reason ?? d.changedClass ?? d.changedAttribute ?? d.changedPseudo ?? ""}`;
      asked.set(what, (asked.get(what) ?? 0) + 1);
    }
  }
  const lines = [];
  for (const [kind, frames] of Object.entries(kinds)) {
    const avg = (k) => (frames.reduce((t, f) => t + f[k], 0) / Math.max(1, frames.length)).toFixed(1);
    lines.push(`  ${kind} frames ${frames.length}: ${avg("ms")} ms on average (on a core ${avg("cpu")}); ${Object.keys(PHASES).map((k) => `${k} ${avg(k)}`).join(", ")}`);
  }
  const all = [...kinds.arrival, ...kinds.other].sort((x, y) => y.ms - x.ms);
  lines.push(`  frames over 50 ms: ${all.filter((f) => f.ms > 50).length}; the longest:`);
  for (const f of all.slice(0, 4)) lines.push(`    ${f.ms.toFixed(0)} ms (on a core ${f.cpu.toFixed(0)}): ${Object.keys(PHASES).map((k) => `${k} ${f[k].toFixed(1)}`).join(", ")}`);
  for (const [what, n] of [...asked].sort((x, y) => y[1] - x[1]).slice(0, 12)) lines.push(`    ${n} ${what}`);
  return lines.join("\n");
}

await onStack({ distDir, build: nextBuild, initScript: () => {} }, async (stack) => {
  const { a, b, run } = await watchedLoop(stack, "Arrivals");
  if (process.env.REDUCED_MOTION) await b.emulateMedia({ reducedMotion: "reduce" });
  if (process.env.EXTRA_CSS) await b.addStyleTag({ content: process.env.EXTRA_CSS });
  const cdp = await b.context().newCDPSession(b);
  await new Promise((r) => setTimeout(r, 3000)); // the opening's own frames are over
  const events = [];
  cdp.on("Tracing.dataCollected", (e) => events.push(...e.value));
  const done = new Promise((r) => cdp.once("Tracing.tracingComplete", r));
  await cdp.send("Tracing.start", { categories: categories.join(","), transferMode: "ReportEvents" });
  const t0 = Date.now();
  if (mode === "sends") {
    for (let i = 0; i < count; i++) await a.evaluate((t) => window.__p.send(t), `arrival ${run} ${i}`);
    await b.waitForFunction((t) => window.__p.seen.has(t), `arrival ${run} ${count - 1}`, { timeout: 60000, polling: 100 });
  } else await b.evaluate(copyRows, [count, mode === "swap"]);
  const seconds = (Date.now() - t0) / 1000;
  await cdp.send("Tracing.end");
  await done;
  const busy = busyByThread(events);
  console.log(`${count} ${mode === "sends" ? "arrivals" : `rows copied in (${mode})`} in ${seconds.toFixed(1)} s; the watcher's busiest threads (ms):`);
  for (const { name, ms } of busy.slice(0, 10)) console.log(`  ${ms.toFixed(0).padStart(7)}  ${name}`);
  const main = busy.find((t) => t.name.endsWith("CrRendererMain"))?.key;
  console.log("the page's main-thread frames:");
  console.log(framesByPhase(events, main));
});
process.exit(0);
