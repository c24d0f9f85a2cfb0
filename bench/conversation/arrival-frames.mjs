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
// Each of the watcher's long animation frames (over 50 ms, as the page's own observer
// reports them) is printed with what every thread of its browser did meanwhile (time
// busy and on a core). CONTROL=1 adds a third browser on a static page whose frame
// callbacks only note the gaps between them: a gap over 50 ms there, in the same span,
// is the machine or the browser stalling, not the watcher's page.
import { nextBuild } from "../../web/tools/next-build.mjs";
import { onStack } from "./stack.mjs";
import { frameGaps, watchedLoop } from "./probes.mjs";

const count = Number(process.argv[2] ?? 40);
const mode = process.argv[3] ?? "sends";
const distDir = `out-bench-arrivals-${process.pid}`;
const categories = ["toplevel", "devtools.timeline", "disabled-by-default-devtools.timeline", "cc", "viz", "gpu", "blink", "blink.user_timing"];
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

/** The watcher's long frames from its observer, on the trace's clock (by a mark set at a known time). */
function longFramesOf() {
  const clock = performance.getEntriesByName("trace clock").at(-1)?.startTime ?? 0;
  return {
    clock,
    frames: window.__p.frames
      .filter((f) => f.duration > 50)
      .map((f) => ({
        start: f.startTime,
        wall: performance.timeOrigin + f.startTime,
        ms: f.duration,
        blocking: f.blockingDuration,
        scripts: f.scripts.reduce((t, x) => t + x.duration, 0),
        render: f.renderStart ? f.startTime + f.duration - f.renderStart : 0,
        beforeRender: f.renderStart ? f.renderStart - f.startTime : f.duration,
      })),
  };
}

/** Per thread of the traced browser, within [from, to] (µs): wall time busy, and time on a core, with its longest events. */
function threadsWithin(events, from, to) {
  const names = new Map(events.filter((e) => e.name === "thread_name").map((e) => [`${e.pid}:${e.tid}`, e.args.name]));
  const processes = new Map(events.filter((e) => e.name === "process_name").map((e) => [e.pid, e.args.name]));
  const by = new Map();
  for (const e of events) {
    if (e.ph !== "X" || !e.dur || e.ts + e.dur < from || e.ts > to) continue;
    const key = `${e.pid}:${e.tid}`;
    if (!by.has(key)) by.set(key, []);
    by.get(key).push(e);
  }
  const out = [];
  for (const [key, xs] of by) {
    xs.sort((x, y) => x.ts - y.ts);
    let wall = 0;
    let cpu = 0;
    let end = -Infinity;
    for (const e of xs) {
      const s = Math.max(e.ts, from);
      const t = Math.min(e.ts + e.dur, to);
      // Outermost events only: nested ones are inside their parent's time.
      if (s >= end) {
        wall += t - s;
        cpu += (e.tdur ?? e.dur) * ((t - s) / e.dur);
        end = e.ts + e.dur;
      }
    }
    const top = [...xs].sort((x, y) => y.dur - x.dur).slice(0, 3).map((e) => `${e.name} ${(e.dur / 1000).toFixed(0)}`);
    out.push({ name: `${processes.get(Number(key.split(":")[0])) ?? "?"} / ${names.get(key) ?? key}`, wall: wall / 1000, cpu: cpu / 1000, top });
  }
  return out.sort((x, y) => y.wall - x.wall);
}

await onStack({ distDir, build: nextBuild, initScript: () => {} }, async (stack) => {
  const { a, b, run } = await watchedLoop(stack, "Arrivals");
  const control = process.env.CONTROL ? await stack.page() : null;
  if (control) {
    await control.setContent("<!doctype html><title>Still</title><p>A static page.</p>");
    await control.evaluate(frameGaps);
  }
  if (process.env.REDUCED_MOTION) await b.emulateMedia({ reducedMotion: "reduce" });
  if (process.env.EXTRA_CSS) await b.addStyleTag({ content: process.env.EXTRA_CSS });
  const cdp = await b.context().newCDPSession(b);
  await new Promise((r) => setTimeout(r, 3000)); // the opening's own frames are over
  const events = [];
  cdp.on("Tracing.dataCollected", (e) => events.push(...e.value));
  const done = new Promise((r) => cdp.once("Tracing.tracingComplete", r));
  await cdp.send("Tracing.start", { categories: categories.join(","), transferMode: "ReportEvents" });
  await b.evaluate(() => performance.mark("trace clock"));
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
  const { clock, frames } = await b.evaluate(longFramesOf);
  const mark = events.find((e) => e.name === "trace clock" && e.cat?.includes("blink.user_timing"));
  const gaps = control ? await control.evaluate(() => window.__gaps) : [];
  console.log(`the watcher's long animation frames (its own observer): ${frames.length}${control ? `; the static page's frame gaps over 50 ms: ${gaps.length}` : ""}`);
  for (const f of frames) {
    const overlap = gaps.filter((g) => g.from < f.wall + f.ms && f.wall < g.from + g.ms).map((g) => `${g.ms.toFixed(0)} ms`);
    console.log(
      `  ${f.ms.toFixed(0)} ms: scripts ${f.scripts.toFixed(0)}, before rendering ${f.beforeRender.toFixed(0)}, rendering ${f.render.toFixed(0)}, blocking ${f.blocking.toFixed(0)}` +
        (control ? `; the static page's gaps then: ${overlap.join(", ") || "none"}` : ""),
    );
    if (!mark) continue;
    const from = mark.ts + (f.start - clock) * 1000;
    for (const t of threadsWithin(events, from, from + f.ms * 1000).slice(0, 6)) console.log(`    ${t.wall.toFixed(0).padStart(4)} busy, ${t.cpu.toFixed(0).padStart(4)} on a core  ${t.name}: ${t.top.join(", ")}`);
  }
});
process.exit(0);
