// What the pool's thread spends per member to deliver one wave: each member's page read
// back from the worker's pieces, then one transition written to each member's socket
// over loopback (the members read in a process of their own). Prints the thread's CPU
// per member, kernel time of the writes included, for short pages and full ones.
// --plain F: that share of the members have nothing of their own in the page and get
// the shared page as it is (one piece), as most members of a big commons do.
//   node bench/backend/fanout-frames.mjs [--members 500] [--waves 30] [--pages 20,200] [--plain F]
// Pin it like the backend (taskset -c ...) to compare runs; KIVO_BENCH_ROOT=DIR takes another tree's sources.
import os from "node:os";
import path from "node:path";
import http from "node:http";
import { fork } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const req = createRequire(path.join(here, "..", "..", "backend", "package.json"));
const { WebSocketServer, WebSocket } = req("ws");
const arg = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
};

if (process.argv[2] === "members") {
  // Each member counts whole messages; a wave is done when every member had one more.
  const [url, n] = [process.argv[3], Number(process.argv[4])];
  let open = 0;
  let got = 0;
  for (let i = 0; i < n; i++) {
    const ws = new WebSocket(url);
    ws.on("open", () => ++open === n && process.send("open"));
    ws.on("message", () => ++got % n === 0 && process.send("wave"));
  }
} else {
  const members = Number(arg("--members", 500));
  const waves = Number(arg("--waves", 30));
  const pages = String(arg("--pages", "20,200")).split(",").map(Number);
  const plain = Number(arg("--plain", 0));
  const { build } = req("esbuild");
  const { convexToJson } = req("convex/values");
  const out = mkdtempSync(path.join(os.tmpdir(), "kivo-fanout-frames-"));
  const src = (f) => path.join(process.env.KIVO_BENCH_ROOT ?? path.join(here, "..", ".."), "backend", "src", f);
  await build({ entryPoints: [src("runtime/pieceTexts.ts"), src("runtime/sharedValues.ts"), src("sync/wire.ts"), src("sync/session.ts")], bundle: true, splitting: true, format: "esm", platform: "node", outdir: out, outbase: src(""), logLevel: "silent", external: ["ws"] });
  const load = (name) => import(pathToFileURL(path.join(out, `${name}.js`)).href);
  const { PieceNumbers, PieceTexts } = await load("runtime/pieceTexts");
  const { frozenValue } = await load("runtime/sharedValues");
  const { queryResultText, transitionBytes } = await load("sync/wire");
  const { Session } = await load("sync/session");
  rmSync(out, { recursive: true, force: true });

  const server = http.createServer();
  const wss = new WebSocketServer({ noServer: true });
  const host = { log() {}, markPending() {}, caughtUp() {}, drop() {} };
  const sessions = [];
  server.on("upgrade", (r, socket, head) => wss.handleUpgrade(r, socket, head, (ws) => sessions.push(new Session(ws, socket, host))));
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const child = fork(fileURLToPath(import.meta.url), ["members", `ws://127.0.0.1:${server.address().port}`, String(members)]);
  let heard = () => {};
  child.on("message", () => heard());
  await new Promise((resolve) => (heard = resolve));
  while (sessions.length < members) await new Promise((resolve) => setTimeout(resolve, 10));

  const message = (round, i) => ({ _id: `m${round}-${i}`, _creationTime: 1.7e12 + round * 1000 + i, kind: "text", mine: false, author: { handle: `person${i % 40}`, face: "f".repeat(40) }, enc: { v: 1, iv: "i".repeat(16), ct: "c".repeat(240) }, reactions: [], replyCount: 0 });
  for (const size of pages) {
    const numbers = new PieceNumbers();
    const texts = new PieceTexts();
    let cpu = 0;
    const counted = waves - 2;
    const bytes = Buffer.byteLength(JSON.stringify(Array.from({ length: size }, (_, i) => message(0, i))));
    for (let round = 0; round < waves; round++) {
      // A worker's results for the wave, as posted: the page shared, one message each member's own.
      const page = frozenValue(convexToJson(Array.from({ length: size }, (_, i) => message(round, i)))).value;
      const posted = sessions.map((_, m) => {
        const run = numbers.run();
        const pieced = run.write(m < plain * sessions.length ? page : page.map((x, i) => (i === m % size ? { ...x, mine: true } : x)));
        return { pieced, news: numbers.news() };
      });
      const done = new Promise((resolve) => (heard = resolve));
      const start = process.cpuUsage();
      const results = posted.map(({ pieced, news }) => {
        if (news) texts.learn(news);
        return queryResultText({ ok: true, json: texts.bytesOf(pieced) }, "null").modification;
      });
      const v = (ts) => ({ querySet: 1, identity: 0, ts });
      for (const [m, session] of sessions.entries()) session.sendBytes(transitionBytes(v(BigInt(round)), v(BigInt(round + 1)), [], [{ m: results[m], queryId: 1 }]));
      await new Promise((resolve) => setImmediate(resolve));
      const used = process.cpuUsage(start);
      if (round >= waves - counted) cpu += (used.user + used.system) / 1000;
      await done;
    }
    console.log(`page of ${size} (${Math.round(bytes / 1024)} KiB a member), ${members} members (${Math.round(plain * 100)}% plain), ${counted} waves: ${((1000 * cpu) / counted / members).toFixed(1)} µs CPU per member (${(cpu / counted).toFixed(1)} ms a wave); load ${os.loadavg().map((x) => x.toFixed(1)).join(" ")}`);
  }
  child.kill();
  process.exit(0);
}
