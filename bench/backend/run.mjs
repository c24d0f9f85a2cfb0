// Backend benchmarks on loopback: mutation round trip, fan-out to 100 subscribers,
// sustained throughput from 50 clients with resident memory before and after.
// Each figure is printed beside the machine's floor measured in the same run.
// usage: node bench/backend/run.mjs [--soak-seconds N]   (default 30; the full soak is 600)
import path from "node:path";
import { readFileSync } from "node:fs";
import { fileURLToPath, pathToFileURL } from "node:url";
import { createRequire } from "node:module";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
const backendDir = path.join(root, "backend");
const req = createRequire(path.join(backendDir, "package.json"));
const WebSocket = req("ws");
const { ConvexClient } = req("convex/browser");
const { sqliteFloor, wsFloor, pct, ms, now, load } = await import("./measure.mjs");
const { startBackend } = await import(pathToFileURL(path.join(backendDir, "testing", "startBackend.mjs")).href);
const fixtures = path.join(backendDir, "test", "fixtures", "convex");

const soakSeconds = Number(process.argv[process.argv.indexOf("--soak-seconds") + 1]) || 30;
const client = (url) => new ConvexClient(url, { webSocketConstructor: WebSocket, unsavedChangesWarning: false });

function rss(pid) {
  const status = readFileSync(`/proc/${pid}/status`, "utf8");
  return Number(/VmRSS:\s+(\d+)/.exec(status)[1]) / 1024;
}

console.log(`machine at start: ${load()}`);

// --- backend figures ------------------------------------------------------------
const b = await startBackend({ functionsDir: fixtures });
try {
  const sqlite = sqliteFloor();
  const ws = await wsFloor();

  // Round trip: mutation sent until its promise resolves (effect visible to the caller).
  const c = client(b.url);
  await c.mutation("messages:send", { space: "warm", body: "w" });
  const rt = [];
  for (let i = 0; i < 500; i++) {
    const t0 = now();
    await c.mutation("messages:send", { space: "rt", body: `m${i}` });
    rt.push(now() - t0);
  }
  console.log(`mutation round trip   p50 ${ms(pct(rt, 50))}  p99 ${ms(pct(rt, 99))}   (goal p50 <= 5 ms, p99 <= 20 ms)`);
  console.log(`  floors: sqlite FULL commit p50 ${ms(pct(sqlite, 50))} p99 ${ms(pct(sqlite, 99))}; ws echo p50 ${ms(pct(ws.rtt, 50))} p99 ${ms(pct(ws.rtt, 99))}`);

  // Fan-out: 100 subscribers of one query; time from sending until all saw the new row.
  const subscribers = Array.from({ length: 100 }, () => client(b.url));
  const latest = subscribers.map(() => null);
  const waiters = new Set();
  subscribers.forEach((s, i) =>
    s.onUpdate("messages:list", { space: "fan", limit: 5 }, (v) => {
      latest[i] = v[0]?.body ?? null;
      for (const w of waiters) w();
    }),
  );
  const allSee = (body) =>
    new Promise((resolve) => {
      const check = () => {
        if (latest.every((x) => x === body)) {
          waiters.delete(check);
          resolve();
        }
      };
      waiters.add(check);
      check();
    });
  await c.mutation("messages:send", { space: "fan", body: "start" });
  await allSee("start");
  const fan = [];
  for (let i = 0; i < 100; i++) {
    const t0 = now();
    const seen = allSee(`f${i}`);
    await c.mutation("messages:send", { space: "fan", body: `f${i}` });
    await seen;
    fan.push(now() - t0);
  }
  console.log(`fan-out to 100        p50 ${ms(pct(fan, 50))}  p99 ${ms(pct(fan, 99))}   (goal p99 <= 50 ms)`);
  console.log(`  floor: raw broadcast to 100 sockets p50 ${ms(pct(ws.fan, 50))} p99 ${ms(pct(ws.fan, 99))}`);
  await Promise.all(subscribers.map((s) => s.close()));

  // Sustained: 50 clients each sending mutations back to back.
  const writers = Array.from({ length: 50 }, () => client(b.url));
  await Promise.all(writers.map((w, i) => w.mutation("messages:send", { space: `load${i}`, body: "warm" })));
  const rssBefore = rss(b.pid);
  // Caches (SQLite's pages, the JS heap) fill during the first part of the run; growth after that is a leak.
  const warmSeconds = Math.round(Math.min(60, soakSeconds / 3));
  const rssSeries = [];
  let count = 0;
  let stop = false;
  const t0 = now();
  const perSecond = [];
  let lastCount = 0;
  const ticker = setInterval(() => {
    perSecond.push(count - lastCount);
    lastCount = count;
    rssSeries.push(rss(b.pid));
  }, 1000);
  await Promise.all(
    writers.map(async (w, i) => {
      for (let n = 0; !stop; n++) {
        await w.mutation("messages:send", { space: `load${i}`, body: `n${n}` });
        count++;
        if (now() - t0 > soakSeconds * 1000) stop = true;
      }
    }),
  );
  clearInterval(ticker);
  const seconds = (now() - t0) / 1000;
  const rssAfter = rss(b.pid);
  const slowest = Math.min(...perSecond);
  console.log(
    `sustained, 50 clients ${(count / seconds).toFixed(0)} mutations/s over ${seconds.toFixed(0)} s (slowest second ${slowest}, at ${perSecond.indexOf(slowest) + 1} s)   (goal >= 1000/s)`,
  );
  const warm = rssSeries[Math.min(warmSeconds, rssSeries.length) - 1] ?? rssBefore;
  console.log(
    `  resident memory     before ${rssBefore.toFixed(0)} MiB, after ${warmSeconds} s ${warm.toFixed(0)} MiB, at the end ${rssAfter.toFixed(0)} MiB (highest ${Math.max(...rssSeries, rssAfter).toFixed(0)} MiB)`,
  );
  console.log(`machine at end: ${load()}`);
  await Promise.all(writers.map((w) => w.close()));
  await c.close();
} finally {
  await b.stop();
}
