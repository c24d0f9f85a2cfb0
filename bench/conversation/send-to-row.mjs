// A conversation as it fills, in headless Chromium against the real backend on
// loopback, side by side in one run:
//   1. Enter → own row visible: a 200-row loop against a 14-row duet (and the long
//      tasks of each send);
//   2. another member's Enter → the opened row on this screen, in the 200-row loop;
//   3. opening the loop (500 stored, 200 listed) from the rail against the duet;
//   4. a burst of sends as fast as Enter allows while the other member watches: the
//      watcher's lag and its longest frame.
// History is sealed here in Node (history.mjs).
//   [CONTROL=1] node bench/conversation/send-to-row.mjs [rounds] [burst]    (defaults 20, 300)
// CONTROL=1 opens one more browser on a static page during the burst and tells, for the
// watcher's longest frames, whether that page's frames stalled at the same time.
import { nextBuild } from "../../web/tools/next-build.mjs";
import { onStack } from "./stack.mjs";
import { frameGaps, rowLook, senderPair } from "./probes.mjs";

const rounds = Number(process.argv[2] ?? 20);
const burst = Number(process.argv[3] ?? 300);
const distDir = `out-bench-conversation-${process.pid}`;
const pct = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor((p / 100) * xs.length))];
const ms = (x) => `${x.toFixed(0)} ms`;

// Before any page script: the wall-clock times of what crosses the page's socket, to
// break the figures down (the client's own send, the answers and transitions that arrive).
function wireProbe() {
  const wall = (stamp) => performance.timeOrigin + stamp;
  const wire = { sent: [], received: [], listQueries: new Set() };
  window.__wire = wire;
  const Native = window.WebSocket;
  window.WebSocket = class extends Native {
    constructor(...args) {
      super(...args);
      this.addEventListener("message", (e) => {
        const text = typeof e.data === "string" ? e.data : "";
        const kind = /^\{"type":"(\w+)"/.exec(text)?.[1] ?? "other";
        const lists = [...wire.listQueries].filter((id) => text.includes(`"queryId":${id},`));
        wire.received.push({ at: wall(e.timeStamp), kind, lists, bytes: text.length });
        if (wire.received.length > 5000) wire.received.splice(0, 1000);
      });
    }
    send(data) {
      const at = wall(performance.now());
      if (typeof data === "string") {
        const kind = /"type":"(\w+)"/.exec(data)?.[1] ?? "other";
        for (const m of data.matchAll(/"queryId":(\d+),"udfPath":"messages:list"/g)) wire.listQueries.add(Number(m[1]));
        const udf = /"udfPath":"([\w:]+)"/.exec(data)?.[1];
        wire.sent.push({ at, kind, udf });
        if (wire.sent.length > 5000) wire.sent.splice(0, 1000);
      }
      return super.send(data);
    }
  };
}

// In the pages. Every timing is taken on the page's own clock, on the animation frame
// in which the row is in the document.
function installProbes(watcher) {
  const lastRowText = () => window.__lastRows(1)[0]?.querySelector(".bubble:not(.sealed)")?.textContent ?? null;
  const longTasks = [];
  new PerformanceObserver((list) => longTasks.push(...list.getEntries())).observe({ type: "longtask", buffered: false });
  const frames = [];
  try {
    new PerformanceObserver((list) => frames.push(...list.getEntries())).observe({ type: "long-animation-frame", buffered: false });
  } catch {
    // Older engines: long tasks stand in for long frames.
  }
  // Wall-clock time at which each text first showed in a row, for the watcher, and at
  // which each row first stood in the list (opened or not). Only the watcher looks: on a
  // sender's page the look would add work to every send that grows with the rows.
  const seen = new Map();
  const rowAt = new Map();
  if (watcher) new MutationObserver(() => {
    const now = performance.timeOrigin + performance.now();
    for (const row of window.__lastRows(12)) {
      const id = row.getAttribute("data-mid");
      if (id && !rowAt.has(id)) rowAt.set(id, now);
      const text = row.querySelector(".bubble:not(.sealed)")?.textContent;
      if (text && !seen.has(text)) seen.set(text, { at: now, id });
    }
  }).observe(document.body, { subtree: true, childList: true, characterData: true });
  // Each frame is looked at once all of its callbacks have run (the page may render in
  // one of its own, after this one), and timed at that frame.
  const untilFrame = (test) =>
    new Promise((resolve, reject) => {
      const give = setTimeout(() => reject(new Error(`no frame showed it in 30 s (${document.visibilityState})`)), 30000);
      const look = (at) => {
        if (!test()) return requestAnimationFrame(tick);
        clearTimeout(give);
        resolve(at);
      };
      const tick = () => {
        const at = performance.now();
        setTimeout(() => look(at), 0);
      };
      look(performance.now());
    });
  const setText = (el, text) => {
    Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(el, text);
    el.dispatchEvent(new Event("input", { bubbles: true }));
  };
  const enter = (el) => el.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
  const sum = (entries, from, to) => entries.filter((e) => e.startTime >= from && e.startTime < to).reduce((s, e) => s + e.duration, 0);
  window.__bench = {
    seen,
    rowAt,
    /** Enter in the composer → the own row with that text; and the long tasks around it. */
    async sendTimed(text) {
      const field = document.querySelector(".composer textarea");
      setText(field, text);
      await untilFrame(() => field.value === text);
      const wall = performance.timeOrigin + performance.now();
      // When the row is in the document, apart from the frame that shows it: a steadier figure
      // than the frame's, whose phase against the Enter swings by up to a frame.
      let inDom = NaN;
      const watch = new MutationObserver(() => {
        if (Number.isNaN(inDom) && lastRowText() === text) inDom = performance.now();
      });
      watch.observe(document.querySelector(".convo-rows"), { subtree: true, childList: true, characterData: true });
      const t0 = performance.now();
      enter(field);
      const shown = await untilFrame(() => lastRowText() === text);
      watch.disconnect();
      // The send's own work goes on until the server's row has replaced the local one.
      await untilFrame(() => !document.querySelector(".convo-rows > .msg.pending, .convo-rows > .msg-block > .msg.pending"));
      await new Promise((r) => setTimeout(r, 150));
      const out = window.__wire.sent.find((x) => x.at >= wall && x.udf === "messages:send");
      const answer = out && window.__wire.received.find((x) => x.at >= out.at && x.kind === "MutationResponse");
      return { wall, ms: shown - t0, inDom: inDom - t0, long: sum(longTasks, t0, performance.now()), sent: out ? out.at - wall : NaN, answered: answer ? answer.at - wall : NaN };
    },
    /** A rail click → the conversation's name, its first row, and its newest row opened. */
    async openTimed(spaceId, name) {
      const link = document.querySelector(`a.rail-item[href*="id=${spaceId}"]`);
      const t0 = performance.now();
      const wall0 = performance.timeOrigin + t0;
      link.click();
      const here = () => document.querySelector(".convo-name")?.textContent === name;
      const first = await untilFrame(() => here() && document.querySelector(".convo-rows > .msg:not(.typing-row), .convo-rows > .msg-block > .msg") !== null);
      const opened = await untilFrame(() => here() && lastRowText() !== null && !document.querySelector(".convo-rows .bubble.sealed"));
      await new Promise((r) => setTimeout(r, 300));
      // The list's subscription going out, and the transition that answered it.
      const asked = window.__wire.sent.find((x) => x.at >= wall0 && x.udf === "messages:list");
      const answered = asked && window.__wire.received.find((x) => x.at >= asked.at && x.kind === "Transition" && x.lists.length > 0);
      return { first: first - t0, opened: opened - t0, asked: asked ? asked.at - wall0 : NaN, answered: answered ? answered.at - wall0 : NaN };
    },
    /** Sends `count` texts, each as soon as the composer takes the next Enter (once the last send is done). */
    async burst(prefix, count) {
      const sent = [];
      for (let i = 0; i < count; i++) {
        const field = document.querySelector(".composer textarea");
        const text = `${prefix} ${i}`;
        setText(field, text);
        await untilFrame(() => field.value === text);
        await untilFrame(() => !document.querySelector(".composer .send[disabled]"));
        const at = performance.timeOrigin + performance.now();
        enter(field);
        await untilFrame(() => field.value === "" && !document.querySelector(".convo-rows > .msg.pending, .convo-rows > .msg-block > .msg.pending"));
        sent.push([text, at]);
      }
      return sent;
    },
    mark: () => performance.now(),
    /** The longest frame (or long task) since `from`. */
    longestSince(from) {
      const all = frames.length ? frames : longTasks;
      return Math.max(0, ...all.filter((e) => e.startTime >= from).map((e) => e.duration));
    },
    /** How many frames (or long tasks) since `from` took longer than `ms`, and their time in all. */
    overSince(from, ms) {
      const all = (frames.length ? frames : longTasks).filter((e) => e.startTime >= from && e.duration > ms);
      return { count: all.length, total: all.reduce((sum, e) => sum + e.duration, 0) };
    },
    /**
     * What those frames were made of (animation frames only): the scripts of its tasks,
     * the frame's rendering (its frame callbacks, then style, layout and paint), and the
     * rest: other work, or the main thread waiting for a core.
     */
    overMadeOf(from, ms) {
      const all = frames.filter((e) => e.startTime >= from && e.duration > ms);
      const parts = (e) => {
        const end = e.startTime + e.duration;
        const render = e.renderStart ? end - e.renderStart : 0;
        const styleLayout = e.styleAndLayoutStart ? end - e.styleAndLayoutStart : 0;
        // Frame callbacks (the list's render among them) run inside the rendering.
        const inRender = (x) => e.renderStart && x.startTime >= e.renderStart;
        const scripts = e.scripts.filter((x) => !inRender(x)).reduce((s, x) => s + x.duration, 0);
        const callbacks = e.scripts.filter(inRender).reduce((s, x) => s + x.duration, 0);
        const forced = e.scripts.reduce((s, x) => s + (x.forcedStyleAndLayoutDuration ?? 0), 0);
        return { duration: e.duration, scripts, forced, render, callbacks, styleLayout, rest: e.duration - scripts - render, wall: performance.timeOrigin + e.startTime };
      };
      const sum = all.map(parts).reduce((t, x) => Object.fromEntries(Object.keys(x).map((k) => [k, (t[k] ?? 0) + x[k]])), {});
      const worst = [...all].sort((x, y) => y.duration - x.duration).slice(0, 3).map(parts);
      return { sum, worst };
    },
    framesKind: () => (frames.length ? "animation frames" : "long tasks"),
  };
}

await onStack({ distDir, build: nextBuild, initScript: wireProbe }, async ({ appUrl, backend, page }) => {
  const { ada, aDuet, aLoop, b, duetId, loopId } = await senderPair({ appUrl, backend, page }, "Bench");
  const run = Date.now().toString(36);
  for (const page of [aDuet, aLoop, b]) await page.evaluate(rowLook);
  for (const page of [aDuet, aLoop]) await page.evaluate(installProbes, false);
  await b.evaluate(installProbes, true);
  const rowsIn = (page) => page.evaluate(() => document.querySelectorAll(".convo-rows > .msg:not(.typing-row), .convo-rows > .msg-block > .msg").length);
  console.log(`rows shown: duet ${await rowsIn(aDuet)}, loop ${await rowsIn(aLoop)} (500 stored)`);

  // 1 and 2: alternating sends, the first few warming up.
  const own = { duet: [], loop: [] };
  const inDom = { duet: [], loop: [] };
  const long = { duet: [], loop: [] };
  const other = [];
  const otherParts = [];
  for (let i = 0; i < rounds + 3; i++) {
    const d = await aDuet.evaluate((t) => window.__bench.sendTimed(t), `duet send ${run} ${i}`);
    const text = `loop send ${run} ${i}`;
    const l = await aLoop.evaluate((t) => window.__bench.sendTimed(t), text);
    await b.waitForFunction((t) => window.__bench.seen.has(t), text, { timeout: 20000 });
    const watched = await b.evaluate(([t, from]) => {
      const { at, id } = window.__bench.seen.get(t);
      const transition = window.__wire.received.find((x) => x.at >= from && x.kind === "Transition" && x.lists.length > 0);
      return { at, row: window.__bench.rowAt.get(id), transition: transition?.at };
    }, [text, l.wall + l.sent]);
    if (i < 3) continue;
    own.duet.push(d.ms);
    inDom.duet.push(d.inDom);
    inDom.loop.push(l.inDom);
    own.loop.push(l.ms);
    long.duet.push(d.long);
    long.loop.push(l.long);
    other.push(watched.at - l.wall);
    otherParts.push({ sent: l.sent, answered: l.answered, transition: watched.transition - l.wall, row: watched.row - l.wall, text: watched.at - l.wall });
  }

  const early = (xs) => pct(xs, 50).toFixed(0);
  console.log(`(so far) 1. own row p50: loop ${early(own.loop)} ms, duet ${early(own.duet)} ms; long tasks loop ${early(long.loop)} ms, duet ${early(long.duet)} ms; 2. other member p50 ${early(other)} ms`);
  // 3: Bo opens the loop and the duet from the rail, in turn: enough opens that one slow
  // or quick open does not move the median ratio past its mark.
  const opens = { duet: [], loop: [] };
  for (let i = 0; i < 24; i++) {
    opens.duet.push(await b.evaluate(([id, name]) => window.__bench.openTimed(id, name), [duetId, "Ada Bench"]));
    opens.loop.push(await b.evaluate(([id, name]) => window.__bench.openTimed(id, name), [loopId, "Long desk"]));
  }

  console.log(`(so far) 3. opened p50: loop ${early(opens.loop.slice(1).map((o) => o.opened))} ms, duet ${early(opens.duet.slice(1).map((o) => o.opened))} ms`);
  // 4: Bo watches the loop while Ada sends as fast as Enter allows.
  // A watcher that opened at its divider is scrolled up: it counts arrivals instead of marking them read.
  const atEnd = await b.evaluate(() => {
    const area = document.querySelector(".convo-scroll");
    return area.scrollHeight - area.scrollTop - area.clientHeight < 130;
  });
  const control = process.env.CONTROL ? await page() : null;
  if (control) {
    await control.setContent("<!doctype html><title>Still</title><p>A static page.</p>");
    await control.evaluate(frameGaps);
  }
  const from = await b.evaluate(() => window.__bench.mark());
  const wireFrom = await b.evaluate(() => performance.timeOrigin + performance.now());
  const sent = await aLoop.evaluate(([p, n]) => window.__bench.burst(p, n), [`burst ${run}`, burst]);
  const last = sent.at(-1)[0];
  await b.waitForFunction((t) => window.__bench.seen.has(t), last, { timeout: 60000 });
  const seenBurst = new Map(await b.evaluate(() => [...window.__bench.seen]));
  const lags = sent.map(([text, at]) => (seenBurst.get(text)?.at ?? Infinity) - at);
  const longest = await b.evaluate((t) => window.__bench.longestSince(t), from);
  // One frame's length swings with what else the machine runs: how many went over says more.
  const over = await b.evaluate((t) => window.__bench.overSince(t, 50), from);
  const kind = await b.evaluate(() => window.__bench.framesKind());
  // Each update of the list is the whole page, parsed on the watcher's main thread: how many came says how much parsing.
  const pages = await b.evaluate((t) => {
    const all = window.__wire.received.filter((x) => x.at >= t && x.kind === "Transition");
    const got = all.filter((x) => x.lists.length > 0);
    return { all: all.length, count: got.length, bytes: got.reduce((n, x) => n + x.bytes, 0) };
  }, wireFrom);
  const burstSeconds = (sent.at(-1)[1] - sent[0][1]) / 1000;

  const floor = [];
  for (let i = 0; i < 50; i++) {
    const t0 = performance.now();
    await ada.mutation("presence:heartbeat", { spaceId: loopId });
    floor.push(performance.now() - t0);
  }

  const ratio = (x, y) => `${(x / y).toFixed(2)}×`;
  const p50 = (xs) => pct(xs, 50);
  const opened = (xs, k) => xs.slice(1).map((o) => o[k]); // the first open of each warms the cache
  console.log(`1. Enter → own row (${rounds} sends each): 200-row loop p50 ${ms(p50(own.loop))} p95 ${ms(pct(own.loop, 95))}; 14-row duet p50 ${ms(p50(own.duet))}; ratio ${ratio(p50(own.loop), p50(own.duet))}`);
  // One frame moves a median of a few milliseconds: the spread says whether the two differ throughout.
  const deciles = (xs) => [10, 20, 30, 40, 50, 60, 70, 80, 90].map((p) => pct(xs, p).toFixed(1)).join(" ");
  console.log(`   the row in the document (before its frame): loop p50 ${p50(inDom.loop).toFixed(1)} ms, duet p50 ${p50(inDom.duet).toFixed(1)} ms; ratio ${ratio(p50(inDom.loop), p50(inDom.duet))}`);
  console.log(`   deciles (ms): loop ${deciles(own.loop)}; duet ${deciles(own.duet)}`);
  console.log(`   long tasks per send: loop p50 ${ms(p50(long.loop))}, duet p50 ${ms(p50(long.duet))}`);
  console.log(`2. other member's Enter → opened row on this screen (200-row loop): p50 ${ms(p50(other))}, p95 ${ms(pct(other, 95))}`);
  const part = (k) => ms(p50(otherParts.map((x) => x[k])));
  console.log(`   from the Enter, p50: the sender's mutation out ${part("sent")}, its answer in ${part("answered")}; the watcher's transition in ${part("transition")}, row in the list ${part("row")}, text shown ${part("text")}`);
  console.log(
    `3. rail click → newest row opened: 500-message loop p50 ${ms(p50(opened(opens.loop, "opened")))} (first rows ${ms(p50(opened(opens.loop, "first")))}, first open ${ms(opens.loop[0].opened)}); ` +
      `duet p50 ${ms(p50(opened(opens.duet, "opened")))}; ratio ${ratio(p50(opened(opens.loop, "opened")), p50(opened(opens.duet, "opened")))}`,
  );
  for (const k of ["loop", "duet"]) {
    console.log(`   ${k}, from the click, p50: list asked ${ms(p50(opened(opens[k], "asked")))}, answered ${ms(p50(opened(opens[k], "answered")))}, first rows ${ms(p50(opened(opens[k], "first")))}, opened ${ms(p50(opened(opens[k], "opened")))}`);
  }
  console.log(`   the watcher was ${atEnd ? "at the end" : "scrolled up (opened at its divider): its figures are not comparable"} when the burst began`);
  console.log(`4. ${sent.length} sends in ${burstSeconds.toFixed(1)} s, watched: lag p50 ${ms(p50(lags))}, p95 ${ms(pct(lags, 95))}, max ${ms(Math.max(...lags))}; watcher's longest frame ${ms(longest)} (${kind}); ${over.count} frames over 50 ms, ${ms(over.total)} in all; ${pages.all} updates received, ${pages.count} of them with the list (${(pages.bytes / 1e6).toFixed(1)} MB)`);
  if (kind === "animation frames" && over.count > 0) {
    const made = await b.evaluate((t) => window.__bench.overMadeOf(t, 50), from);
    const line = (x) => `tasks' scripts ${ms(x.scripts)}, rendering ${ms(x.render)} (frame callbacks ${ms(x.callbacks)}, style+layout+paint ${ms(x.styleLayout)}), the rest ${ms(x.rest)}; style+layout forced by scripts ${ms(x.forced)}`;
    console.log(`   of those frames: ${line(made.sum)}`);
    const gaps = control ? await control.evaluate(() => window.__gaps) : null;
    const stalled = (w) => gaps.filter((g) => g.from < w.wall + w.duration && w.wall < g.from + g.ms).map((g) => ms(g.ms)).join(", ") || "none";
    for (const w of made.worst) console.log(`     ${ms(w.duration)}: ${line(w)}${gaps ? `; the static page's frame gaps then: ${stalled(w)}` : ""}`);
    if (gaps) console.log(`   the static page's frame gaps over 50 ms during the burst: ${gaps.length}`);
  }
  console.log(`floor: bare mutation round trip over HTTP p50 ${ms(p50(floor))}`);
});
process.exit(0);
