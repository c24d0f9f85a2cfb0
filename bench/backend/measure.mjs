// What every backend benchmark prints with: percentiles, the machine's load, and its
// floors (a durable SQLite commit and a WebSocket echo on loopback, nothing of ours between).
import path from "node:path";
import os from "node:os";
import { mkdtempSync, rmSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { createRequire } from "node:module";
import { monitorEventLoopDelay, performance } from "node:perf_hooks";

const req = createRequire(path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "..", "backend", "package.json"));
const WebSocket = req("ws");
const Database = req("better-sqlite3");
export const now = () => performance.now();
// Comparable across this process's threads, unlike performance.now() whose origin is per thread.
export const wallNow = () => performance.timeOrigin + performance.now();
export const pct = (xs, p) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))];
};
export const ms = (x) => `${x.toFixed(2)} ms`;
export const summary = (xs) => (xs.length ? `p50 ${ms(pct(xs, 50))}  p99 ${ms(pct(xs, 99))}` : "none");
// Other builds on a shared machine distort every figure, floors included: say how busy it was.
export const load = () => `load ${os.loadavg()[0].toFixed(1)} on ${os.cpus().length} cores`;

/**
 * Watches this thread's own event loop until the returned function is called, which gives how late
 * its timers ran (p50, p99, max in ms) and the share of the time it was busy. The delay samples one
 * per tick, so a long stall counts once: read the max and the busy share beside the percentiles.
 */
export function loopMonitor(resolution = 1) {
  const delay = monitorEventLoopDelay({ resolution });
  delay.enable();
  const start = performance.eventLoopUtilization();
  return () => {
    delay.disable();
    // The histogram holds whole tick intervals; what the loop added is the part past the tick.
    const late = (ns) => Math.max(0, ns / 1e6 - resolution);
    return { p50: late(delay.percentile(50)), p99: late(delay.percentile(99)), max: late(delay.max), busy: performance.eventLoopUtilization(start).utilization };
  };
}

export function sqliteFloor() {
  const dir = mkdtempSync(path.join(os.tmpdir(), "kivo-floor-"));
  const db = new Database(path.join(dir, "f.db"));
  db.pragma("journal_mode = WAL");
  db.pragma("synchronous = FULL");
  db.exec("CREATE TABLE t (k INTEGER PRIMARY KEY, v TEXT)");
  const ins = db.prepare("INSERT INTO t (v) VALUES (?)");
  const times = [];
  for (let i = 0; i < 500; i++) {
    const t0 = now();
    ins.run("x".repeat(100));
    times.push(now() - t0);
  }
  db.close();
  rmSync(dir, { recursive: true, force: true });
  return times;
}

export async function wsFloor() {
  const server = new WebSocket.WebSocketServer({ port: 0, host: "127.0.0.1" });
  await new Promise((r) => server.once("listening", r));
  const conns = [];
  server.on("connection", (ws) => {
    conns.push(ws);
    ws.on("message", (d) => ws.send(d));
  });
  const url = `ws://127.0.0.1:${server.address().port}`;
  const open = (u) => new Promise((r) => { const w = new WebSocket(u); w.once("open", () => r(w)); });
  const echo = await open(url);
  const rtt = [];
  for (let i = 0; i < 500; i++) {
    const t0 = now();
    await new Promise((r) => { echo.once("message", r); echo.send("ping"); });
    rtt.push(now() - t0);
  }
  echo.close();
  conns.length = 0;
  const listeners = await Promise.all(Array.from({ length: 100 }, () => open(url)));
  const fan = [];
  for (let i = 0; i < 100; i++) {
    const t0 = now();
    const all = Promise.all(listeners.map((w) => new Promise((r) => w.once("message", r))));
    const payload = JSON.stringify({ i, pad: "x".repeat(200) });
    for (const c of conns) c.send(payload);
    await all;
    fan.push(now() - t0);
  }
  for (const w of listeners) w.close();
  server.close();
  return { rtt, fan };
}

