// Live queries at conversation scale, on loopback, beside the floors of the same run:
//  - one write watched by 100 distinct members: time until the 100th has it;
//  - one write's round trip as unrelated live queries grow from 10 to 10,000;
//  - sustained writes from 50 clients while 20 spaces of 100 members are watched,
//    with the round trip of an unrelated write meanwhile: flat out, then with the writers
//    held to a fixed rate (open loop).
// usage: node bench/backend/live.mjs [--cores N] [--seconds S] [--rate R] [--only fanout,growth,sustained] [--profile DIR]
//   --cores N pins the backend to the first N cores (taskset) and this bench to the others;
//   --seconds is each sustained run; --rate the paced run's writes/s in total (default 1000, 0 skips it);
//   --profile writes the backend's CPU profile into DIR (summarise it with profile.mjs).
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { createRequire } from "node:module";
import { execFileSync } from "node:child_process";
import os from "node:os";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
const backendDir = path.join(root, "backend");
const req = createRequire(path.join(backendDir, "package.json"));
const { sqliteFloor, wsFloor, pct, ms, now, load, summary } = await import("./measure.mjs");
const { open, tokenSigner, WebSocket } = await import("./wire.mjs");
const { sustained } = await import("./sustained.mjs");
const { startBackend } = await import(pathToFileURL(path.join(backendDir, "testing", "startBackend.mjs")).href);
const functionsDir = path.join(backendDir, "test", "fixtures", "chat");

const arg = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i < 0 ? fallback : process.argv[i + 1];
};
const cores = Number(arg("--cores", 0));
const seconds = Number(arg("--seconds", 15));
const rate = Number(arg("--rate", 1000));
const only = new Set(String(arg("--only", "fanout,growth,sustained")).split(","));
const profileDir = arg("--profile", null);
const prefix = [
  ...(cores ? ["taskset", "-c", `0-${cores - 1}`] : []),
  ...(profileDir ? ["sh", "-c", `exec "$0" --cpu-prof --cpu-prof-dir=${JSON.stringify(path.resolve(profileDir))} "$@"`] : []),
];
let marks = 0;
const marker = (tag) => `${tag}-${++marks}-${Math.random().toString(36).slice(2, 8)}`;

/** Opens `n` connections `batch` at a time (thousands at once would only measure the accept queue). */
async function openMany(n, make, batch = 100) {
  const out = [];
  for (let i = 0; i < n; i += batch) out.push(...(await Promise.all(Array.from({ length: Math.min(batch, n - i) }, (_, j) => make(i + j)))));
  return out;
}

// With the backend on the first cores, the bench's own threads keep off them (threads started
// later inherit this), so the backend gets the cores it was given and the bench no less.
const benchCores = cores && cores < os.cpus().length ? `${cores}-${os.cpus().length - 1}` : null;
if (benchCores) execFileSync("taskset", ["-a", "-p", "-c", benchCores, String(process.pid)], { stdio: "ignore" });
console.log(`machine at start: ${load()}; backend on ${cores ? `${cores} cores (taskset)` : "every core"}; bench on ${benchCores ? `cores ${benchCores}` : "every core"}`);
const sqlite = sqliteFloor();
const ws = await wsFloor();
const floor = pct(sqlite, 50) + pct(ws.rtt, 50);
console.log(`floors: sqlite FULL commit p50 ${ms(pct(sqlite, 50))} p99 ${ms(pct(sqlite, 99))}; ws echo p50 ${ms(pct(ws.rtt, 50))} p99 ${ms(pct(ws.rtt, 99))}; raw broadcast to 100 sockets p50 ${ms(pct(ws.fan, 50))} p99 ${ms(pct(ws.fan, 99))}`);

const b = await startBackend({ functionsDir, prefix });
// A backend that dies mid-run leaves this process waiting on nothing: say so instead of exiting quietly.
b.exited.then(({ code, signal }) => {
  if (!stopping) {
    console.log(`backend exited (${code ?? signal}) during the run:\n${b.output().slice(-3000)}`);
    process.exit(1);
  }
});
let stopping = false;
process.on("exit", (code) => !stopping && console.log(`bench exiting (${code}) before the end; backend said:\n${b.output().slice(-2000)}`));
try {
  const sign = await tokenSigner(req, b);
  const writer = await open(WebSocket, b.url, { token: await sign("writer") });
  // The first few hundred calls run code not yet compiled: the floors have none of ours to warm.
  for (let i = 0; i < 500; i++) await writer.mutate("chat:send", { space: "warm", body: `w${i}` });

  // Round trip of a write nobody watches, against the floor.
  const rt = [];
  for (let i = 0; i < 1000; i++) {
    const t0 = now();
    await writer.mutate("chat:send", { space: "solo", body: `r${i}` });
    rt.push(now() - t0);
  }
  console.log(`round trip (warm)     ${summary(rt)}   floor p50 ${ms(floor)} (sqlite + ws echo): ${(pct(rt, 50) / floor).toFixed(1)}x   (goal <= 3x)`);

  if (only.has("fanout")) {
    const members = await openMany(100, async (i) => open(WebSocket, b.url, { token: await sign(`member-${i}`), queries: [["chat:feed", { space: "fan" }]] }));
    const fan = [];
    for (let i = 0; i < 110; i++) {
      const body = marker("fan");
      const t0 = now();
      const seen = Promise.all(members.map((m) => m.sees(body)));
      await writer.mutate("chat:send", { space: "fan", body });
      await seen;
      if (i >= 10) fan.push(now() - t0);
    }
    console.log(`100 distinct members  ${summary(fan)}   until the 100th has the write   (goal p50 <= 25 ms, p99 <= 60 ms on 8 cores)   ${load()}`);
    for (const m of members) m.close();
  }

  if (only.has("growth")) {
    const self = await open(WebSocket, b.url, { token: await sign("grower"), queries: [["chat:feed", { space: "mine" }]] });
    const idle = [];
    let live = 0;
    for (const target of [10, 100, 1000, 10000]) {
      // 100 unrelated live queries per connection, each a conversation of its own; signed in,
      // as the backend holds only a few hundred live queries for everyone signed out.
      while (live < target) {
        const n = Math.min(100, target - live);
        const from = live;
        const queries = Array.from({ length: n }, (_, j) => ["chat:feed", { space: `elsewhere-${from + j}` }]);
        idle.push(sign(`idle-${from}`).then((token) => open(WebSocket, b.url, { token, queries })));
        live += n;
        if (idle.length % 20 === 0) await Promise.all(idle.slice(-20));
      }
      await Promise.all(idle);
      const times = [];
      for (let i = 0; i < 200; i++) {
        const t0 = now();
        await self.mutate("chat:send", { space: "mine", body: `g${i}` });
        times.push(now() - t0);
      }
      console.log(`with ${String(target).padStart(5)} unrelated live queries: watched write's round trip ${summary(times)}   (goal: flat)`);
    }
    self.close();
    for (const c of await Promise.all(idle)) c.close();
  }

  if (only.has("sustained")) await sustained({ url: b.url, sign, seconds, rate });
  writer.close();
} finally {
  stopping = true;
  await b.stop();
}
console.log(`machine at end: ${load()}`);
