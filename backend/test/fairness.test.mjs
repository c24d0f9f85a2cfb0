// One attacker must not cost everyone else their round trips: while a loop sends huge
// and deeply nested frames, a flood of queries and oversized session ids, a separate
// client's round trips keep coming back quickly.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import { startBackend } from "../testing/startBackend.mjs";
import { FIXTURES, client, until } from "./helpers.mjs";

// The attacker is a process of its own, so that building and sending its frames
// never delays the measuring client. It says "attacking" once its first frame is out,
// stops when told so on its input and prints how many attacks it made.
const ATTACKER = `
const options = JSON.parse(process.argv[1]);
const WebSocket = require(options.ws);
const MiB = 1024 * 1024;
const deep = "[".repeat(3_500_000) + "]".repeat(3_500_000);
const frames = {
  deep: '{"type":"Mutation","requestId":1,"udfPath":"messages:send","args":[{"space":"a","body":' + deep + '}]}',
  huge: Buffer.alloc(20 * MiB, 0x20),
  queries: JSON.stringify({ type: "ModifyQuerySet", baseVersion: 0, newVersion: 1,
    modifications: Array.from({ length: 50000 }, (_, i) => ({ type: "Add", queryId: i, udfPath: "messages:list", args: [{ space: "q" + i }] })) }),
  session: JSON.stringify({ type: "Connect", sessionId: "s".repeat(8 * MiB - 1000), connectionCount: 0, lastCloseReason: "InitialConnect", clientTs: 0 }),
};
const write = (i) => JSON.stringify({ type: "Mutation", requestId: i, udfPath: "messages:send", args: [{ space: "a", body: "x" }] });
let stop = false;
process.stdin.on("data", () => (stop = true));
(async () => {
  let attacks = 0;
  while (!stop) {
    for (const name of Object.keys(frames)) {
      const ws = new WebSocket(options.url);
      ws.on("error", () => {});
      await new Promise((r) => (ws.once("open", r), ws.once("close", r)));
      const done = new Promise((r) => (ws.once("close", r), ws.once("message", r), setTimeout(r, 3000)));
      ws.send(frames[name]);
      if (attacks === 0 && name === "deep") process.stdout.write("attacking\\n");
      if (name === "session") for (let i = 0; i < 10; i++) ws.send(write(i));
      await done;
      ws.terminate();
      attacks++;
    }
  }
  process.stdout.write(String(attacks));
  process.exit(0);
})();
`;

/**
 * Round trips of one-off queries (no disk write, so they show the server's own
 * delays), one started every 25 ms whatever the others do: a stall delays every one
 * that falls into it, not just the one in flight. Resolves with their times, sorted.
 */
async function roundTrips(c, count, name) {
  const times = [];
  const started = [];
  for (let i = 0; i < count; i++) {
    const t0 = performance.now();
    // Arguments of their own: a query the client holds already would be answered from its cache.
    started.push(c.query("messages:list", { space: `${name}-${i}` }).then(() => times.push(performance.now() - t0)));
    await new Promise((r) => setTimeout(r, 25));
  }
  await Promise.all(started);
  return times.sort((x, y) => x - y);
}

const at = (sorted, p) => sorted[Math.floor(sorted.length * p)];

test("a client's round trips stay quick while an attacker loop sends hostile frames", async () => {
  const b = await startBackend({ functionsDir: FIXTURES });
  const c = client(b.url);
  let attacker;
  try {
    await c.mutation("messages:send", { space: "fair", body: "warm" });
    const quiet = await roundTrips(c, 40, "quiet");
    const options = { url: `${b.url.replace("http", "ws")}/api/1.48.0/sync`, ws: createRequire(import.meta.url).resolve("ws") };
    attacker = spawn(process.execPath, ["-e", ATTACKER, JSON.stringify(options)], { stdio: ["pipe", "pipe", "inherit"] });
    let printed = "";
    attacker.stdout.on("data", (d) => (printed += d));
    const attacks = new Promise((resolve) => attacker.once("exit", () => resolve(Number(printed.split("\n").at(-1)))));
    await until(() => printed, (text) => text.startsWith("attacking"), 30_000);
    const times = await roundTrips(c, 240, "attacked");
    attacker.stdin.write("stop\n");
    const sent = await attacks;
    const figures = `median ${at(times, 0.5).toFixed(1)} ms, 90th percentile ${at(times, 0.9).toFixed(1)} ms during ${sent} attacks (without them: median ${at(quiet, 0.5).toFixed(1)} ms)`;
    assert.ok(sent >= 4, `the attacker only got ${sent} attacks in`);
    console.log(figures);
    assert.ok(at(times, 0.5) < 50, figures);
    assert.equal((await fetch(`${b.url}/health`)).status, 200);
  } finally {
    if (attacker && attacker.exitCode === null) attacker.kill();
    await c.close();
    await b.stop();
  }
});
