// What the pool's thread spends per query run it hands out and takes back, without the
// run itself: N members' live queries (Q each, under the member's identity) go in line
// together as a commit sends them, out to one worker in shares, and come back answered
// at once by a stand-in worker that runs nothing. Prints the main thread's busy µs per
// run (its event loop's active time), the median of a few rounds.
//   node bench/backend/pool-runs.mjs [--members 500] [--queries 3] [--rounds 40]
// Pin it (taskset -c ...) to compare trees; KIVO_BENCH_ROOT=DIR bundles another tree.
import os from "node:os";
import { isMainThread, parentPort } from "node:worker_threads";
import { performance } from "node:perf_hooks";

if (!isMainThread) {
  parentPort.postMessage({ type: "ready", thread: null });
  parentPort.on("message", (m) => {
    if (m.type !== "batch") return;
    const results = m.tasks.map(() => ({ ts: m.notBefore, outcome: { ok: true, json: "1" }, journal: null }));
    parentPort.postMessage({ type: "results", results, done: true });
  });
} else {
  const { arg, treeModules } = await import("./treeModules.mjs");
  const members = Number(arg("--members", 500));
  const queries = Number(arg("--queries", 3));
  const rounds = Number(arg("--rounds", 40));
  const { QueryPool } = (await treeModules(["runtime/queryPool"]))["runtime/queryPool"];
  const pool = new QueryPool({ size: 1, script: new URL(import.meta.url), workerData: {}, timeoutMs: 60_000, log: (line) => console.error(line) });
  await pool.ready();
  const tasks = [];
  for (let m = 0; m < members; m++) {
    const identity = { issuer: "https://kivo.local", subject: `user-${String(m).padStart(5, "0")}|session-${m}`, tokenIdentifier: `https://kivo.local|user-${m}|session-${m}` };
    for (let q = 0; q < queries; q++) tasks.push({ udfPath: `spaces:q${q}`, args: { spaceId: "space-commons" }, identity, journal: null, argsChecked: true });
  }
  const perRun = [];
  for (let r = 0; r < rounds; r++) {
    const start = performance.eventLoopUtilization();
    await new Promise((resolve) => {
      let left = tasks.length;
      const done = () => --left === 0 && resolve();
      for (const task of tasks) pool.runThen(task, BigInt(r + 1), done, "reads-key", null, "uses-key");
    });
    const used = performance.eventLoopUtilization(start);
    // The first rounds send each task in full; later ones by number, as a live query's runs are.
    if (r >= 2) perRun.push((1000 * used.active) / tasks.length);
  }
  perRun.sort((a, b) => a - b);
  console.log(`${members} members × ${queries} queries, ${rounds} rounds on one stand-in worker: ${perRun[Math.floor(perRun.length / 2)].toFixed(2)} µs of the main thread per run (median round); load ${os.loadavg().map((x) => x.toFixed(1)).join(" ")}`);
  await pool.close();
}
