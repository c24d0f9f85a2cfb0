// What keeping a list answer's unchanged items costs per send, in Node: a 200-row list
// answered by the server, then a local row put on top of that answer (as a send shows
// the user's row at once), then the server's next answer, 400 times. Prints the time to
// keep the items of the answer with the local row, which lies on the way from Enter to
// the user's own row; and the time to keep each server answer (what a watcher pays per
// arrival) with the collector's work over the run (Node's V8, as in the browser).
// KIVO_BENCH_ROOT=/other/tree prints that tree's figures beside it.
//   node bench/conversation/keep-items.mjs
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { mkdtempSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { fileURLToPath, pathToFileURL } from "node:url";
import { loadavg } from "node:os";
import { PerformanceObserver } from "node:perf_hooks";
import { webDir } from "./history.mjs";

const here = join(dirname(fileURLToPath(import.meta.url)), "../..");

async function keeperOf(root) {
  const { build } = createRequire(join(webDir, "package.json"))("esbuild");
  const dir = mkdtempSync(join(tmpdir(), "kivo-bench-keep-"));
  const outfile = join(dir, "stableItems.mjs");
  await build({ entryPoints: [join(root, "web/frame/stableItems.ts")], bundle: true, format: "esm", platform: "node", outfile, logLevel: "error", nodePaths: [join(webDir, "node_modules")] });
  try {
    return (await import(pathToFileURL(outfile).href)).itemKeeper;
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

const message = (i) => ({
  _id: `m${i}-0123456789abcdef`,
  _creationTime: 1.7e12 + i,
  kind: "text",
  enc: { v: 3, iv: `iv${i}-0123456789`, ct: "c".repeat(120) },
  authorId: `u${i % 3}`,
  author: { name: "Ada Bench", handle: "ada", hue: "h3", avatar: null },
  mine: i % 3 === 0,
  replyCount: 0,
  reactions: [{ emoji: "👍", count: 1, mine: false }],
});
const fresh = (from, n) => Array.from({ length: n }, (_, i) => message(from + i));

// The collector's pauses while the keeper runs, by kind (V8's minor and major collections).
const GC_KINDS = { 1: "minor", 2: "major", 4: "incremental", 8: "weak callbacks" };
async function collected(run) {
  const seen = [];
  const watch = new PerformanceObserver((list) => seen.push(...list.getEntries()));
  watch.observe({ entryTypes: ["gc"] });
  const out = run();
  await new Promise((r) => setTimeout(r, 50));
  watch.disconnect();
  const by = {};
  for (const e of seen) {
    const kind = GC_KINDS[e.detail?.kind ?? e.kind] ?? "other";
    by[kind] = { n: (by[kind]?.n ?? 0) + 1, ms: (by[kind]?.ms ?? 0) + e.duration };
  }
  return { out, gc: Object.entries(by).map(([k, v]) => `${k} ${v.n} (${v.ms.toFixed(1)} ms)`).join(", ") || "none" };
}

function measure(itemKeeper) {
  const keep = itemKeeper((m) => m._id);
  keep(fresh(0, 200));
  let answer = fresh(0, 200);
  keep(answer);
  const times = [];
  const arrivals = [];
  for (let r = 0; r < 400; r++) {
    const local = [...answer, { ...message(1000 + r), _id: `optimistic-${r}` }];
    const t0 = performance.now();
    keep(local);
    times.push(performance.now() - t0);
    answer = [...fresh(r + 1, 199), message(1000 + r)];
    const t1 = performance.now();
    keep(answer);
    arrivals.push(performance.now() - t1);
  }
  const q = (xs, p) => ([...xs].sort((a, b) => a - b)[Math.floor(p * xs.length)] * 1000).toFixed(0);
  return `with a local row on top p50 ${q(times, 0.5)} µs, p90 ${q(times, 0.9)} µs; a server answer p50 ${q(arrivals, 0.5)} µs, p90 ${q(arrivals, 0.9)} µs`;
}

console.log(`load average: ${loadavg().map((x) => x.toFixed(2)).join(" ")}`);
const trees = [["this tree", here], ...(process.env.KIVO_BENCH_ROOT ? [["KIVO_BENCH_ROOT", process.env.KIVO_BENCH_ROOT]] : [])];
for (const [name, root] of trees) {
  const keeper = await keeperOf(root);
  const { out, gc } = await collected(() => measure(keeper));
  console.log(`${name}: keeping a 200-row answer's items: ${out}; the collector meanwhile: ${gc}`);
}
