// What the sender's page does between Enter and its own row on screen, in the 14-row
// duet and the 200-row loop side by side (sends alternate): per send, the steps on the
// page's clock (the mutation out, the row in the document, the frame that shows it, the
// server's row in place of the local one), a trace of the main thread by phase (script,
// style with the elements it walked, layout with the objects dirty, paint and the rest),
// and a CPU profile of each page's sends by function, on a build whose names are kept.
//   node bench/conversation/sender-profile.mjs [sends]    (default 30)
import { onStack } from "./stack.mjs";
import { rowLook, senderPair } from "./probes.mjs";
import { buildUnmangled, tracedAll } from "./profiling.mjs";

const sends = Number(process.argv[2] ?? 30);
const distDir = `out-bench-sender-${process.pid}`;

// Before any page script: when the send goes out on the socket.
function wireMarks() {
  const Native = window.WebSocket;
  window.WebSocket = class extends Native {
    send(data) {
      if (typeof data === "string" && data.includes('"udfPath":"messages:send"')) performance.mark("send out");
      return super.send(data);
    }
  };
}

/** In the page: a send as the bench makes it, with its steps marked in the trace. */
function senderProbes() {
  const lastRow = () => window.__lastRows(1)[0];
  const frame = () => new Promise((r) => requestAnimationFrame(() => r(performance.now())));
  const setText = (el, text) => {
    Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(el, text);
    el.dispatchEvent(new Event("input", { bubbles: true }));
  };
  window.__s = {
    async send(text) {
      const field = document.querySelector(".composer textarea");
      setText(field, text);
      await frame();
      await new Promise((r) => setTimeout(r, 50));
      let inDom = null;
      const watch = new MutationObserver(() => {
        if (inDom === null && lastRow()?.querySelector(".bubble")?.textContent === text) {
          inDom = performance.now();
          performance.mark("row in the document");
        }
      });
      watch.observe(document.querySelector(".convo-rows"), { subtree: true, childList: true, characterData: true });
      performance.mark("enter");
      const t0 = performance.now();
      field.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
      let shown;
      do shown = await frame();
      while (inDom === null);
      performance.mark("row's frame");
      const out = performance.getEntriesByName("send out").at(-1)?.startTime;
      while (document.querySelector(".convo-rows > .msg.pending, .convo-rows > .msg-block > .msg.pending")) await frame();
      const replaced = performance.now();
      performance.mark("replaced");
      watch.disconnect();
      await new Promise((r) => setTimeout(r, 200));
      return { out: out - t0, inDom: inDom - t0, shown: shown - t0, replaced: replaced - t0 };
    },
  };
}

const PHASES = ["FunctionCall", "RunMicrotasks", "EventDispatch", "TimerFire", "FireAnimationFrame", "UpdateLayoutTree", "Layout", "PrePaint", "Paint", "Layerize", "Commit", "MinorGC", "MajorGC"];

/** Per send, the main thread's work from Enter to the row's frame, and from there to the server's row, by phase. */
function perSend(events) {
  const marks = events.filter((e) => e.cat?.includes("blink.user_timing") && e.ph !== "e").sort((a, b) => a.ts - b.ts);
  const page = marks[0] && `${marks[0].pid}:${marks[0].tid}`;
  const onMain = events.filter((e) => `${e.pid}:${e.tid}` === page && e.ph === "X" && e.dur).sort((a, b) => a.ts - b.ts);
  const frames = onMain.filter((e) => e.name === "ProxyMain::BeginMainFrame");
  const samples = samplesOf(events, page);
  const spans = { toDom: [], toRow: [], toReplaced: [] };
  for (const enter of marks.filter((m) => m.name === "enter")) {
    const at = (name) => marks.find((m) => m.name === name && m.ts >= enter.ts)?.ts;
    const rowFrame = at("row's frame");
    const replaced = at("replaced");
    if (rowFrame === undefined || replaced === undefined) continue;
    // The frame that painted the row: the one running when the bench's frame callback ran.
    const painted = frames.find((f) => f.ts <= rowFrame && rowFrame <= f.ts + f.dur);
    const rowEnd = painted ? painted.ts + painted.dur : rowFrame;
    const last = frames.find((f) => f.ts <= replaced && replaced <= f.ts + f.dur);
    const inDom = at("row in the document");
    spans.toDom.push([enter.ts, inDom]);
    spans.toRow.push([enter.ts, rowEnd]);
    spans.toReplaced.push([rowEnd, last ? last.ts + last.dur : replaced]);
  }
  const lines = [];
  for (const [name, list] of Object.entries(spans)) {
    const sum = new Map();
    const styled = [];
    const laid = [];
    for (const [from, to] of list) {
      for (const e of onMain) {
        if (e.ts < from || e.ts >= to || !PHASES.includes(e.name)) continue;
        sum.set(e.name, (sum.get(e.name) ?? 0) + e.dur / 1000);
        if (e.name === "UpdateLayoutTree") styled.push(e.args?.elementCount ?? 0);
        if (e.name === "Layout") laid.push(e.args?.beginData?.dirtyObjects ?? 0);
      }
    }
    const n = Math.max(1, list.length);
    const avg = (xs) => (xs.reduce((t, x) => t + x, 0) / n).toFixed(0);
    const what = { toDom: "Enter → the row in the document", toRow: "Enter → the row's frame painted", toReplaced: "then → the server's row in place" }[name];
    lines.push(`  ${what} (${list.length} sends), ms per send: ${PHASES.filter((p) => sum.has(p)).map((p) => `${p} ${(sum.get(p) / n).toFixed(2)}`).join(", ")}`);
    lines.push(`    per send: ${(styled.length / n).toFixed(1)} style recalcs walking ${avg(styled)} elements, ${(laid.length / n).toFixed(1)} layouts with ${avg(laid)} objects dirty`);
    lines.push(sampledIn(samples, list));
  }
  return lines.join("\n");
}

/** The CPU samples a trace carries (its profiler category): each sample's time and the names on its stack. */
function samplesOf(events, page) {
  const nodes = new Map();
  const parent = new Map();
  const out = [];
  const profile = events.find((e) => e.name === "Profile" && `${e.pid}:${e.tid}` === page);
  if (!profile) return out;
  let at = profile.args.data.startTime;
  for (const e of events) {
    if (e.name !== "ProfileChunk" || e.id !== profile.id || e.pid !== profile.pid) continue;
    const { cpuProfile = {}, timeDeltas = [] } = e.args.data;
    for (const n of cpuProfile.nodes ?? []) {
      nodes.set(n.id, n.callFrame.functionName || "(anon)");
      if (n.parent !== undefined) parent.set(n.id, n.parent);
    }
    (cpuProfile.samples ?? []).forEach((id, i) => {
      at += timeDeltas[i] ?? 0;
      out.push({ ts: at, id });
    });
  }
  const names = (id) => {
    const seen = new Set();
    for (let x = id; x !== undefined; x = parent.get(x)) seen.add(nodes.get(x));
    return seen;
  };
  return out.map((s) => ({ ts: s.ts, names: names(s.id), leaf: nodes.get(s.id) }));
}

/** Time by function within the spans, per span: self time, and components and hooks with what they called. */
function sampledIn(samples, spans, top = 16) {
  const self = new Map();
  const ours = new Map();
  let all = 0;
  for (let i = 1; i < samples.length; i++) {
    const { ts, names, leaf } = samples[i];
    if (!spans.some(([from, to]) => ts >= from && ts < to)) continue;
    if (leaf === "(idle)" || leaf === "(program)") continue;
    const dt = (ts - samples[i - 1].ts) / 1000;
    all += dt;
    self.set(leaf, (self.get(leaf) ?? 0) + dt);
    for (const n of names) if (/^(use)?[A-Z]/.test(n) && !/^(Object|Array|Promise|Map|Set|JSON|Function)\b/.test(n)) ours.set(n, (ours.get(n) ?? 0) + dt);
  }
  const n = Math.max(1, spans.length);
  const line = (m) => [...m].sort((a, b) => b[1] - a[1]).slice(0, top).map(([name, ms]) => `${name} ${(ms / n).toFixed(2)}`).join(", ");
  return `    sampled script ${(all / n).toFixed(2)} ms per send; self: ${line(self)}\n    components and hooks (with what they called): ${line(ours)}`;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

await onStack({ distDir, build: buildUnmangled, initScript: wireMarks }, async (stack) => {
  const { aDuet, aLoop, run } = { ...(await senderPair(stack, "Sender")), run: Date.now().toString(36) };
  const pages = { duet: aDuet, loop: aLoop };
  for (const p of Object.values(pages)) {
    await p.evaluate(rowLook);
    await p.evaluate(senderProbes);
  }
  const steps = { duet: [], loop: [] };
  const round = async (tag, i) => {
    for (const [k, p] of Object.entries(pages)) steps[k].push(await p.evaluate((t) => window.__s.send(t), `${k} ${tag} ${run} ${i}`));
  };
  for (let i = 0; i < 3; i++) await round("warm", i);
  steps.duet.length = steps.loop.length = 0;
  const sessions = [await aDuet.context().newCDPSession(aDuet), await aLoop.context().newCDPSession(aLoop)];
  const rounds = async (tag) => {
    for (let i = 0; i < sends; i++) await round(tag, i);
  };
  const [duetTrace, loopTrace] = await tracedAll(sessions, () => rounds("traced"), { samples: true });
  const step = (k, name) => median(steps[k].map((x) => x[name])).toFixed(1);
  console.log(`steps from Enter, median of ${steps.duet.length} sends (traced with samples, so slower than send-to-row's): mutation out / row in the document / its frame / server's row in place`);
  for (const k of ["duet", "loop"]) console.log(`  ${k}: ${["out", "inDom", "shown", "replaced"].map((n) => step(k, n)).join(" / ")} ms`);
  for (const [k, events] of [["duet", duetTrace], ["loop", loopTrace]]) {
    console.log(`--- ${k}: the main thread per send ---`);
    console.log(perSend(events));
  }
});
process.exit(0);
