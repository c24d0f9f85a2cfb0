// What React renders on the watcher's page while the other member sends into a
// 200-row loop: every commit's components that did work, with their own time, on a
// build with React's profiling on and names kept (made for this bench only).
// Prints, for single sends and a burst: commits, the components that rendered (how
// often, their own time in all), and what the longest commits were made of.
//   node bench/conversation/render-profile.mjs [sends] [burst]    (defaults 10, 100)
import { spawnSync } from "node:child_process";
import { webDir } from "./history.mjs";
import { onStack } from "./stack.mjs";
import { watchedLoop } from "./probes.mjs";

const sends = Number(process.argv[2] ?? 10);
const burst = Number(process.argv[3] ?? 100);
const distDir = `out-bench-renders-${process.pid}`;

// Before any page script: a stand-in for the developer tools' hook, which React calls
// after each commit. A profiling build keeps each fiber's render time.
function commitHook() {
  const commits = [];
  const PERFORMED_WORK = 1;
  // One message's way on this page, on the wall clock: transitions in, boxes opened, commit, paint.
  const steps = { transitions: [], opened: [], committed: new Map(), painted: new Map() };
  window.__steps = steps;
  const wallNow = () => performance.timeOrigin + performance.now();
  const Socket = window.WebSocket;
  window.WebSocket = class extends Socket {
    constructor(...args) {
      super(...args);
      this.addEventListener("message", (e) => {
        if (typeof e.data === "string" && e.data.startsWith('{"type":"Transition"') && e.data.length > 2000) steps.transitions.push(performance.timeOrigin + e.timeStamp);
      });
    }
  };
  const decrypt = SubtleCrypto.prototype.decrypt;
  SubtleCrypto.prototype.decrypt = function (...args) {
    return decrypt.apply(this, args).then((out) => {
      steps.opened.push(wallNow());
      return out;
    });
  };
  const nameOf = (fiber) => {
    const t = fiber.type;
    if (!t || typeof t === "string") return null;
    return t.displayName || t.name || t.render?.displayName || t.render?.name || t.type?.displayName || t.type?.name || null;
  };
  // The fibers that rendered in this commit: a subtree whose children were not cloned was skipped.
  const walk = (fiber, out) => {
    for (let f = fiber; f !== null; f = f.sibling) {
      if ((f.flags & PERFORMED_WORK) !== 0 && typeof f.actualDuration === "number") {
        const name = nameOf(f);
        if (name) {
          let children = 0;
          for (let c = f.child; c !== null; c = c.sibling) children += c.actualDuration ?? 0;
          const entry = out.get(name) ?? { count: 0, self: 0 };
          entry.count++;
          entry.self += Math.max(0, f.actualDuration - children);
          out.set(name, entry);
        }
      }
      const skipped = f.alternate !== null && f.child === f.alternate.child;
      if (f.child !== null && !skipped) walk(f.child, out);
    }
  };
  window.__REACT_DEVTOOLS_GLOBAL_HOOK__ = {
    renderers: new Map(),
    supportsFiber: true,
    inject(renderer) {
      this.renderers.set(1, renderer);
      return 1;
    },
    onScheduleFiberRoot() {},
    onCommitFiberRoot(_id, root) {
      const at = performance.now();
      const rendered = new Map();
      walk(root.current.child, rendered);
      commits.push({ at, total: root.current.actualDuration ?? 0, rendered: [...rendered] });
      // The first commit with each newest text in a row, and the frame after it (the one that paints it).
      const wall = performance.timeOrigin + at;
      for (const bubble of [...document.querySelectorAll(".convo-rows > .msg .bubble:not(.sealed), .convo-rows > .msg-block > .msg .bubble:not(.sealed)")].slice(-3)) {
        const text = bubble.textContent;
        if (steps.committed.has(text)) continue;
        steps.committed.set(text, wall);
        requestAnimationFrame(() => setTimeout(() => steps.painted.set(text, performance.timeOrigin + performance.now()), 0));
      }
      if (commits.length > 20000) commits.splice(0, 5000);
    },
    onCommitFiberUnmount() {},
    onPostCommitFiberRoot() {},
    checkDCE() {},
  };
  window.__commits = commits;
  // The long frames beside them: what their scripts, their forced layouts and their rendering took.
  const frames = [];
  window.__frames = frames;
  addEventListener("DOMContentLoaded", () => {
    new PerformanceObserver((list) => frames.push(...list.getEntries().map((f) => ({
      start: f.startTime,
      duration: f.duration,
      render: f.renderStart ? f.startTime + f.duration - f.renderStart : 0,
      styleLayout: f.styleAndLayoutStart ? f.startTime + f.duration - f.styleAndLayoutStart : 0,
      blocking: f.blockingDuration,
      scripts: f.scripts.map((x) => ({ invoker: `${x.invokerType} ${x.invoker}`.slice(0, 60), duration: x.duration, forced: x.forcedStyleAndLayoutDuration })),
    })))).observe({ type: "long-animation-frame", buffered: false });
  });
}

/** The frames over 50 ms: their time in all, split into scripts (by invoker), forced layout, rendering and the rest. */
function framesSummary(frames) {
  const long = frames.filter((f) => f.duration > 50);
  const sum = (xs) => xs.reduce((s, x) => s + x, 0);
  const byInvoker = new Map();
  for (const f of long) for (const s of f.scripts) byInvoker.set(s.invoker, (byInvoker.get(s.invoker) ?? 0) + s.duration);
  const scripts = sum(long.flatMap((f) => f.scripts.map((s) => s.duration)));
  const forced = sum(long.flatMap((f) => f.scripts.map((s) => s.forced)));
  const render = sum(long.map((f) => f.render));
  const total = sum(long.map((f) => f.duration));
  const top = [...byInvoker].sort((a, b) => b[1] - a[1]).slice(0, 6).map(([n, d]) => `${n} ${d.toFixed(0)}`).join("; ");
  return `  frames over 50 ms: ${long.length}, ${total.toFixed(0)} ms in all: scripts ${scripts.toFixed(0)} (their forced style+layout ${forced.toFixed(0)}), rendering ${render.toFixed(0)} (style+layout+paint ${sum(long.map((f) => f.styleLayout)).toFixed(0)}), the rest ${(total - scripts - render).toFixed(0)}\n  scripts by invoker: ${top}`;
}

/** Components by their own time over the commits, and the longest commits' components. */
function summary(commits, label, count) {
  const all = new Map();
  for (const c of commits) {
    for (const [name, { count: n, self }] of c.rendered) {
      const e = all.get(name) ?? { count: 0, self: 0 };
      e.count += n;
      e.self += self;
      all.set(name, e);
    }
  }
  const total = commits.reduce((s, c) => s + c.total, 0);
  const lines = [`--- ${label}: ${commits.length} commits for ${count} messages, render time ${total.toFixed(0)} ms in all ---`];
  lines.push("  components by own time (renders, ms):");
  for (const [name, e] of [...all].sort((a, b) => b[1].self - a[1].self).slice(0, 30)) {
    lines.push(`    ${name.padEnd(28)} ${String(e.count).padStart(6)} ${e.self.toFixed(1).padStart(8)}`);
  }
  lines.push("  longest commits:");
  for (const c of [...commits].sort((a, b) => b.total - a.total).slice(0, 4)) {
    const top = c.rendered.sort((a, b) => b[1].self - a[1].self).slice(0, 10).map(([n, e]) => `${n}×${e.count} ${e.self.toFixed(1)}`);
    lines.push(`    ${c.total.toFixed(1)} ms: ${top.join(", ")}`);
  }
  return lines.join("\n");
}

/** The p50 of each step from the sender's Enter to the watcher's painted row. */
async function stepsOf(page, enters) {
  const steps = await page.evaluate((texts) => {
    const s = window.__steps;
    return texts.map(([text, enter]) => {
      const committed = s.committed.get(text);
      const transition = s.transitions.filter((t) => t >= enter && t <= committed).at(-1);
      const opened = s.opened.find((t) => t >= transition && t <= committed);
      return { transition: transition - enter, opened: opened - enter, committed: committed - enter, painted: s.painted.get(text) - enter };
    });
  }, enters);
  const p50 = (k) => {
    const xs = steps.map((x) => x[k]).filter(Number.isFinite).sort((x, y) => x - y);
    return xs.length ? `${xs[Math.floor(xs.length / 2)].toFixed(0)} ms` : "n/a";
  };
  return `  from the sender's Enter, p50: the list's transition in ${p50("transition")}, its box opened ${p50("opened")}, the row committed ${p50("committed")}, the frame after it ${p50("painted")}`;
}

function buildProfiling(env) {
  const built = spawnSync("npx", ["next", "build", "--profile", "--no-mangling"], { cwd: webDir, env: { ...process.env, ...env }, encoding: "utf8" });
  if (built.status !== 0) throw new Error(built.stdout + built.stderr);
}

await onStack({ distDir, build: buildProfiling, initScript: commitHook }, async (stack) => {
  const { a, b, run } = await watchedLoop(stack, "Renders");
  const hooked = await b.evaluate(() => window.__commits.length);
  if (hooked === 0) throw new Error("React never reported a commit: the hook was not taken");
  const watch = async (label, count, send) => {
    const from = await b.evaluate(() => window.__commits.length);
    for (let i = 0; i < count; i++) await send(`${label} ${run} ${i}`, i);
    await b.waitForFunction((t) => window.__p.seen.has(t), `${label} ${run} ${count - 1}`, { timeout: 60000 });
    await new Promise((r) => setTimeout(r, 500));
    const commits = await b.evaluate((f) => window.__commits.slice(f), from);
    const frames = await b.evaluate((t) => window.__frames.filter((f) => f.start >= t), commits[0]?.at ?? 0);
    console.log(summary(commits, label, count));
    console.log(framesSummary(frames));
  };
  const enters = new Map();
  const one = async (text) => {
    enters.set(text, Date.now());
    await a.evaluate((t) => window.__p.send(t), text);
    await b.waitForFunction((t) => window.__p.seen.has(t), text, { timeout: 20000 });
    await new Promise((r) => setTimeout(r, 300));
  };
  for (let i = 0; i < 3; i++) await one(`warm ${run} ${i}`);
  await watch("single sends", sends, one);
  console.log(await stepsOf(b, [...enters].filter(([t]) => t.startsWith("single"))));
  // SHOTS=<dir>: the watcher's page halfway through the burst and after it, to look at.
  const shots = process.env.SHOTS;
  await watch("burst", burst, async (text, i) => {
    await a.evaluate((t) => window.__p.send(t), text);
    if (shots && i === Math.floor(burst / 2)) await b.screenshot({ path: `${shots}/burst-during.png` });
  });
  if (shots) await b.screenshot({ path: `${shots}/burst-after.png` });
});
process.exit(0);
