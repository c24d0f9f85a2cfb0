// Where the watcher's page spends its time when the other member sends into a
// 200-row loop: a Chromium trace (script, style, layout, paint by event) and a CPU
// profile (self time by function, then time on the stack by function and by
// component) over single sends and over a burst, on a build whose names are kept.
//   [LIGHT_TRACE=1] node bench/conversation/watcher-profile.mjs [sends] [burst]    (defaults 10, 60)
import { onStack } from "./stack.mjs";
import { watchedLoop } from "./probes.mjs";
import { buildUnmangled, inclusiveSummary, profileSummary, profiled, restyledAndLaidOut, stackNames, traced } from "./profiling.mjs";

const sends = Number(process.argv[2] ?? 10);
const burst = Number(process.argv[3] ?? 60);
const distDir = `out-bench-profile-${process.pid}`;

// Before any page script: a mark in the trace for each transition that arrives.
function wireMarks() {
  const Native = window.WebSocket;
  window.WebSocket = class extends Native {
    constructor(...args) {
      super(...args);
      this.addEventListener("message", (e) => {
        if (typeof e.data === "string" && e.data.startsWith('{"type":"Transition"')) performance.mark(`transition ${e.data.length}`);
      });
    }
  };
}

/** Total time of trace events on the page's main thread, by name (nested ones counted in their own line). */
function traceSummary(events) {
  // The busiest renderer main thread is the page's (others are frames of other sites).
  const mains = new Set(events.filter((e) => e.name === "thread_name" && e.args?.name === "CrRendererMain").map((e) => `${e.pid}:${e.tid}`));
  const busy = new Map();
  for (const e of events) if (e.ph === "X" && e.dur && mains.has(`${e.pid}:${e.tid}`)) busy.set(`${e.pid}:${e.tid}`, (busy.get(`${e.pid}:${e.tid}`) ?? 0) + e.dur);
  const main = [...busy].sort((a, b) => b[1] - a[1])[0]?.[0];
  const byName = new Map();
  for (const e of events) {
    if (`${e.pid}:${e.tid}` !== main || e.ph !== "X" || !e.dur) continue;
    byName.set(e.name, (byName.get(e.name) ?? 0) + e.dur / 1000);
  }
  return [...byName].sort((a, b) => b[1] - a[1]).slice(0, 22).map(([n, d]) => `${n.padEnd(34)} ${d.toFixed(0).padStart(6)} ms`).join("\n");
}

/** Per send: what the page's main thread ran from the transition that brought the row to the row shown. */
function timelines(events) {
  const mains = new Set(events.filter((e) => e.name === "thread_name" && e.args?.name === "CrRendererMain").map((e) => `${e.pid}:${e.tid}`));
  const marks = events.filter((e) => e.cat?.includes("blink.user_timing") && e.ph !== "e").sort((a, b) => a.ts - b.ts);
  const page = marks[0] && `${marks[0].pid}:${marks[0].tid}`;
  const onPage = (e) => `${e.pid}:${e.tid}` === page && mains.has(page);
  const tasks = events.filter((e) => e.name === "RunTask" && e.ph === "X" && e.dur > 500 && onPage(e)).sort((a, b) => a.ts - b.ts);
  const named = ["FunctionCall", "FireAnimationFrame", "TimerFire", "EventDispatch", "UpdateLayoutTree", "Layout", "PrePaint", "Paint", "Layerize", "Commit", "MajorGC", "MinorGC"];
  const lines = [];
  for (const shown of marks.filter((m) => m.name === "row shown")) {
    // The largest transition in the 800 ms before: the one with the list.
    const before = marks.filter((m) => m.name.startsWith("transition") && m.ts <= shown.ts && m.ts > shown.ts - 800000);
    const list = before.reduce((big, m) => (Number(m.name.split(" ")[1]) > Number(big?.name.split(" ")[1] ?? -1) ? m : big), null);
    if (!list) continue;
    const from = list.ts;
    lines.push(`  transitions ${before.map((m) => `${((m.ts - from) / 1000).toFixed(0)} ms (${m.name.split(" ")[1]} B)`).join(", ")}; row shown +${((shown.ts - from) / 1000).toFixed(0)} ms; tasks:`);
    for (const t of tasks.filter((t) => t.ts + t.dur >= from && t.ts <= shown.ts)) {
      const parts = new Map();
      for (const e of events) if (e.ph === "X" && onPage(e) && named.includes(e.name) && e.ts >= t.ts && e.ts < t.ts + t.dur) parts.set(e.name, (parts.get(e.name) ?? 0) + e.dur / 1000);
      lines.push(`    +${((t.ts - from) / 1000).toFixed(0)} ms, ${(t.dur / 1000).toFixed(1)} ms: ${[...parts].map(([n, d]) => `${n} ${d.toFixed(1)}`).join(", ")}`);
    }
  }
  return lines.join("\n");
}

/**
 * What the page's main thread ran within each of the longest frames, by trace event
 * (the frames' times are the page's clock; the mark at `from` ties it to the trace's).
 */
function framesMadeOf(events, { from, worst }) {
  const mark = events.find((e) => e.name === "burst start" && e.cat?.includes("blink.user_timing"));
  if (!mark) return "   (no mark in the trace)";
  const page = `${mark.pid}:${mark.tid}`;
  const offset = mark.ts - from * 1000;
  const wrappers = new Set(["RunTask", "ThreadControllerImpl::RunTask", "ThreadController::Task", "RunMicrotasks"]);
  const lines = [];
  for (const frame of worst) {
    const start = offset + frame.start * 1000;
    const end = start + frame.duration * 1000;
    const inFrame = events.filter((e) => e.ph === "X" && e.dur && `${e.pid}:${e.tid}` === page && e.ts >= start && e.ts < end);
    const tasks = inFrame.filter((e) => e.name === "RunTask");
    const busy = tasks.reduce((sum, e) => sum + e.dur, 0) / 1000;
    const byName = new Map();
    for (const e of inFrame) {
      if (wrappers.has(e.name)) continue;
      const fn = e.name === "FunctionCall" && e.args?.data?.functionName ? ` ${e.args.data.functionName}` : "";
      byName.set(e.name + fn, (byName.get(e.name + fn) ?? 0) + e.dur / 1000);
    }
    const top = [...byName].sort((x, y) => y[1] - x[1]).slice(0, 12).map(([n, d]) => `${n} ${d.toFixed(1)}`).join(", ");
    lines.push(`   ${frame.duration.toFixed(0)} ms frame: ${tasks.length} tasks, main thread busy ${busy.toFixed(0)} ms; ${top}`);
    lines.push(`     ${restyledAndLaidOut(events, page, start, end)}`);
  }
  return lines.join("\n");
}

/**
 * The longest stretches of the CPU profile without an idle sample (what a long frame
 * ran), each with the functions longest on the stack within it.
 */
function busyStretches(profile, count = 3, top = 16) {
  const namesAt = stackNames(profile);
  const stretches = [];
  let current = null;
  for (let i = 0; i < profile.samples.length; i++) {
    const dt = (profile.timeDeltas[i] ?? 0) / 1000;
    const idle = namesAt(profile.samples[i]).has("(idle)");
    if (idle) {
      if (current) stretches.push(current);
      current = null;
      continue;
    }
    current ??= { ms: 0, samples: [] };
    current.ms += dt;
    current.samples.push([profile.samples[i], dt]);
  }
  if (current) stretches.push(current);
  const skip = new Set(["(root)", "(anon)", ""]);
  return stretches
    .sort((a, b) => b.ms - a.ms)
    .slice(0, count)
    .map(({ ms, samples }) => {
      const total = new Map();
      for (const [id, dt] of samples) {
        for (const name of namesAt(id)) if (!skip.has(name)) total.set(name, (total.get(name) ?? 0) + dt);
      }
      const list = [...total].sort((a, b) => b[1] - a[1]).slice(0, top).map(([n, d]) => `${n} ${d.toFixed(1)}`).join(", ");
      return `   ${ms.toFixed(0)} ms busy: ${list}`;
    })
    .join("\n");
}

const keepBuild = Boolean(process.env.KEEP_BUILD);
await onStack({ distDir, build: buildUnmangled, initScript: wireMarks, keepBuild }, async (stack) => {
  const { a, b, run } = await watchedLoop(stack, "Prof");
  // Rows out of view should skip their contents (content-visibility), so a long list costs what shows.
  const drawn = await b.evaluate(() => {
    const rows = [...document.querySelectorAll(".convo-rows > .msg, .convo-rows > .msg-block > .msg")];
    const skipped = rows.filter((r) => r.firstElementChild?.checkVisibility?.({ contentVisibilityAuto: true }) === false).length;
    return { rows: rows.length, skipped };
  });
  console.log(`rows in the list ${drawn.rows}, their contents skipped while out of view ${drawn.skipped}`);
  const cdp = await b.context().newCDPSession(b);
  const one = async (text) => {
    await a.evaluate((t) => window.__p.send(t), text);
    await b.waitForFunction((t) => window.__p.seen.has(t), text, { timeout: 20000 });
  };
  for (let i = 0; i < 3; i++) await one(`warm ${run} ${i}`);
  const singles = async (tag) => {
    for (let i = 0; i < sends; i++) {
      await one(`${tag} ${run} ${i}`);
      await new Promise((r) => setTimeout(r, 300));
    }
  };
  console.log(`--- trace, ${sends} single sends (watcher's main thread) ---`);
  const singleTrace = await traced(cdp, () => singles("traced"));
  console.log(traceSummary(singleTrace));
  console.log(timelines(singleTrace));
  console.log(`--- CPU profile, ${sends} single sends: self time ---`);
  const singleProfile = await profiled(cdp, () => singles("profiled"));
  console.log(profileSummary(singleProfile));
  console.log(`--- CPU profile, ${sends} single sends: time on the stack ---`);
  console.log(inclusiveSummary(singleProfile));
  const burstRun = async (tag) => {
    const from = await b.evaluate(() => {
      performance.mark("burst start");
      return performance.now();
    });
    for (let i = 0; i < burst; i++) await a.evaluate((t) => window.__p.send(t), `${tag} ${run} ${i}`);
    await b.waitForFunction((t) => window.__p.seen.has(t), `${tag} ${run} ${burst - 1}`, { timeout: 60000 });
    const frames = await b.evaluate((f) => window.__p.frames.filter((x) => x.startTime >= f).map((x) => x.duration), from);
    console.log(`   long frames: ${frames.length}, longest ${Math.max(0, ...frames).toFixed(0)} ms, sum ${frames.reduce((s, x) => s + x, 0).toFixed(0)} ms`);
    // The longest three: scripts (by what called them), then style and layout, then the rest of the rendering.
    const worst = await b.evaluate((f) =>
      window.__p.frames
        .filter((x) => x.startTime >= f)
        .sort((x, y) => y.duration - x.duration)
        .slice(0, 3)
        .map((x) => {
          const end = x.startTime + x.duration;
          const scripts = x.scripts
            .map((s) => `${s.invokerType} ${s.invoker.slice(0, 40)} ${s.duration.toFixed(0)}${s.forcedStyleAndLayoutDuration >= 1 ? ` (forced style+layout ${s.forcedStyleAndLayoutDuration.toFixed(0)})` : ""}`)
            .join("; ");
          const render = x.renderStart ? end - x.renderStart : 0;
          const layout = x.styleAndLayoutStart ? end - x.styleAndLayoutStart : 0;
          return { start: x.startTime, duration: x.duration, line: `${x.duration.toFixed(0)} ms: rendering ${render.toFixed(0)} (style+layout+after ${layout.toFixed(0)}); scripts ${scripts}` };
        }), from);
    for (const { line } of worst) console.log(`     ${line}`);
    return { from, worst };
  };
  console.log(`--- trace, burst of ${burst} ---`);
  let traceBurst;
  const burstTrace = await traced(cdp, async () => (traceBurst = await burstRun("tburst")));
  console.log(traceSummary(burstTrace));
  console.log(framesMadeOf(burstTrace, traceBurst));
  console.log(`--- CPU profile, burst of ${burst}: self time ---`);
  const burstProfile = await profiled(cdp, () => burstRun("pburst"));
  console.log(profileSummary(burstProfile));
  console.log(`--- CPU profile, burst of ${burst}: time on the stack ---`);
  console.log(inclusiveSummary(burstProfile));
  console.log(`--- CPU profile, burst of ${burst}: the longest busy stretches ---`);
  console.log(busyStretches(burstProfile));
});
process.exit(0);
