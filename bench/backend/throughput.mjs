// Many writers at once, nobody watching: mutations per second, their round trip, the
// backend's main-thread CPU per mutation, and meanwhile how long a bystander's WebSocket
// ping waits for its pong (answered on the main thread: it shows what stalls that thread).
// Bounded: at most 200 writers for at most 60 s, on loopback.
// usage: node bench/backend/throughput.mjs [--writers N] [--seconds S]
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { createRequire } from "node:module";
import { readFileSync } from "node:fs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
const backendDir = path.join(root, "backend");
const req = createRequire(path.join(backendDir, "package.json"));
const WebSocket = req("ws");
const { pct, ms, now, load, summary } = await import("./measure.mjs");
const { open, tokenSigner } = await import("./wire.mjs");
const { startBackend } = await import(pathToFileURL(path.join(backendDir, "testing", "startBackend.mjs")).href);

const arg = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i < 0 ? fallback : process.argv[i + 1];
};
const writerCount = Math.min(200, Number(arg("--writers", 32)));
const seconds = Math.min(60, Number(arg("--seconds", 8)));

/** The backend's CPU time in ms (user + system) of the whole process or one thread, from /proc. */
const cpuMs = (file) => {
  const fields = readFileSync(file, "utf8").split(") ")[1].split(" ");
  return (Number(fields[11]) + Number(fields[12])) * 10;
};

console.log(`machine at start: ${load()}`);
const b = await startBackend({ functionsDir: path.join(backendDir, "test", "fixtures", "chat") });
try {
  const sign = await tokenSigner(req, b);
  const writers = await Promise.all(Array.from({ length: writerCount }, async (_, i) => open(WebSocket, b.url, { token: await sign(`writer-${i}`) })));
  const bystander = new WebSocket(`${b.url.replace("http", "ws")}/api/1.48.0/sync`, { perMessageDeflate: false });
  await new Promise((resolve, reject) => (bystander.once("open", resolve), bystander.once("error", reject)));
  // Warm up: every writer once.
  await Promise.all(writers.map((w, i) => w.mutate("chat:send", { space: `room-${i}`, body: "warm" })));

  const main0 = cpuMs(`/proc/${b.pid}/task/${b.pid}/stat`);
  const all0 = cpuMs(`/proc/${b.pid}/stat`);
  const rt = [];
  const pongs = [];
  let stop = false;
  const pinging = (async () => {
    while (!stop) {
      const t0 = now();
      await new Promise((resolve) => (bystander.once("pong", resolve), bystander.ping()));
      pongs.push(now() - t0);
      await new Promise((r) => setTimeout(r, 20));
    }
  })();
  const t0 = now();
  const runs = writers.map(async (w, i) => {
    for (let n = 0; !stop; n++) {
      const t = now();
      await w.mutate("chat:send", { space: `room-${i}`, body: `w${i}-${n}` });
      rt.push(now() - t);
    }
  });
  await new Promise((r) => setTimeout(r, seconds * 1000));
  stop = true;
  await Promise.all([...runs, pinging]);
  const elapsed = (now() - t0) / 1000;
  const mainCpu = cpuMs(`/proc/${b.pid}/task/${b.pid}/stat`) - main0;
  const allCpu = cpuMs(`/proc/${b.pid}/stat`) - all0;
  console.log(`${writerCount} writers for ${elapsed.toFixed(1)} s: ${(rt.length / elapsed).toFixed(0)} mutations/s; round trip p50 ${ms(pct(rt, 50))} p99 ${ms(pct(rt, 99))}`);
  console.log(`backend CPU per mutation: main thread ${((1000 * mainCpu) / rt.length).toFixed(0)} us; all threads ${((1000 * allCpu) / rt.length).toFixed(0)} us`);
  console.log(`bystander's ping → pong meanwhile: ${summary(pongs)}, max ${ms(Math.max(...pongs))}`);
  for (const w of writers) w.close();
  bystander.close();
} finally {
  await b.stop();
}
console.log(`machine at end: ${load()}`);
