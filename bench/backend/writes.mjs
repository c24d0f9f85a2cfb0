// One writer's mutations back to back, nobody watching: the write path alone, beside
// the floors of the same run. With --profile DIR the backend writes its CPU profile
// there (sampled every 50 us); summarise it with profile.mjs.
// usage: node bench/backend/writes.mjs [--count N] [--profile DIR] [--cores N]
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { createRequire } from "node:module";
import { readFileSync } from "node:fs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
const backendDir = path.join(root, "backend");
const req = createRequire(path.join(backendDir, "package.json"));
const WebSocket = req("ws");
const { sqliteFloor, wsFloor, pct, ms, now, load } = await import("./measure.mjs");
const { open, tokenSigner } = await import("./wire.mjs");
const { startBackend } = await import(pathToFileURL(path.join(backendDir, "testing", "startBackend.mjs")).href);

const arg = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i < 0 ? fallback : process.argv[i + 1];
};
const count = Number(arg("--count", 3000));
const cores = Number(arg("--cores", 0));
const profileDir = arg("--profile", null);
const prefix = [
  ...(cores ? ["taskset", "-c", `0-${cores - 1}`] : []),
  ...(profileDir ? ["sh", "-c", `exec "$0" --cpu-prof --cpu-prof-interval 50 --cpu-prof-dir=${JSON.stringify(path.resolve(profileDir))} "$@"`] : []),
];

console.log(`machine at start: ${load()}`);
const sqlite = sqliteFloor();
const ws = await wsFloor();
const floor = pct(sqlite, 50) + pct(ws.rtt, 50);
const b = await startBackend({ functionsDir: path.join(backendDir, "test", "fixtures", "chat"), prefix });
try {
  const sign = await tokenSigner(req, b);
  const writer = await open(WebSocket, b.url, { token: await sign("writer") });
  // The backend's CPU time in ms, user and system, of the whole process and of its main thread (from /proc, in 10 ms ticks).
  const cpuMs = (file) => {
    const fields = readFileSync(file, "utf8").split(") ")[1].split(" ");
    return [Number(fields[11]) * 10, Number(fields[12]) * 10];
  };
  const process0 = cpuMs(`/proc/${b.pid}/stat`);
  const main0 = cpuMs(`/proc/${b.pid}/task/${b.pid}/stat`);
  const rt = [];
  for (let i = 0; i < count; i++) {
    const t0 = now();
    await writer.mutate("chat:send", { space: "solo", body: `r${i}` });
    rt.push(now() - t0);
  }
  const perTrip = (before, after) => after.map((v, j) => (v - before[j]) / count);
  const processCpu = perTrip(process0, cpuMs(`/proc/${b.pid}/stat`));
  const mainCpu = perTrip(main0, cpuMs(`/proc/${b.pid}/task/${b.pid}/stat`));
  // The first writes meet a cold JIT and a growing log file: shown apart from the steady state.
  const blocks = [];
  for (let i = 0; i < rt.length; i += 300) blocks.push(ms(pct(rt.slice(i, i + 300), 50)));
  console.log(`p50 per 300: ${blocks.join(", ")}`);
  const us = ([user, sys]) => `${(user * 1000).toFixed(0)} us user + ${(sys * 1000).toFixed(0)} us system`;
  console.log(`backend CPU per round trip: main thread ${us(mainCpu)}; all threads ${us(processCpu)}`);
  console.log(
    `${count} round trips p50 ${ms(pct(rt, 50))} p99 ${ms(pct(rt, 99))}; floor p50 ${ms(floor)} (sqlite ${ms(pct(sqlite, 50))} + ws echo ${ms(pct(ws.rtt, 50))}): ${(pct(rt, 50) / floor).toFixed(2)}x`,
  );
  writer.close();
} finally {
  await b.stop();
}
console.log(`machine at end: ${load()}`);
