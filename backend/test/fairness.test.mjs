// One attacker must not cost everyone else their round trips: while a loop sends huge
// and deeply nested frames, a flood of queries and oversized session ids, a separate
// client's mutations keep coming back quickly.
import { test } from "node:test";
import assert from "node:assert/strict";
import { Worker } from "node:worker_threads";
import { createRequire } from "node:module";
import { startBackend } from "../testing/startBackend.mjs";
import { FIXTURES, client } from "./helpers.mjs";

// The attacker runs on its own thread, so that building and sending its frames
// never delays the measuring client.
const ATTACKER = `
const { workerData, parentPort } = require("node:worker_threads");
const WebSocket = require(workerData.ws);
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
parentPort.on("message", () => (stop = true));
(async () => {
  let attacks = 0;
  while (!stop) {
    for (const name of Object.keys(frames)) {
      const ws = new WebSocket(workerData.url);
      ws.on("error", () => {});
      await new Promise((r) => (ws.once("open", r), ws.once("close", r)));
      const done = new Promise((r) => (ws.once("close", r), ws.once("message", r), setTimeout(r, 3000)));
      ws.send(frames[name]);
      if (name === "session") for (let i = 0; i < 10; i++) ws.send(write(i));
      await done;
      ws.terminate();
      attacks++;
    }
  }
  parentPort.postMessage(attacks);
})();
`;

test("a client's round trips stay quick while an attacker loop sends hostile frames", async () => {
  const b = await startBackend({ functionsDir: FIXTURES });
  const c = client(b.url);
  let attacker;
  try {
    await c.mutation("messages:send", { space: "fair", body: "warm" });
    attacker = new Worker(ATTACKER, { eval: true, workerData: { url: `${b.url.replace("http", "ws")}/api/1.48.0/sync`, ws: createRequire(import.meta.url).resolve("ws") } });
    const attacks = new Promise((resolve) => attacker.once("message", resolve));
    await new Promise((r) => setTimeout(r, 500));
    // A round trip starts every 25 ms whatever the others do, so a stall delays every
    // one that falls into it, not just the one in flight.
    const times = [];
    const started = [];
    for (let i = 0; i < 200; i++) {
      const t0 = performance.now();
      started.push(c.mutation("messages:send", { space: "fair", body: `m${i}` }).then(() => times.push(performance.now() - t0)));
      await new Promise((r) => setTimeout(r, 25));
    }
    await Promise.all(started);
    attacker.postMessage("stop");
    const sent = await attacks;
    times.sort((x, y) => x - y);
    const median = times[Math.floor(times.length / 2)];
    assert.ok(sent >= 8, `the attacker only got ${sent} attacks in`);
    assert.ok(median < 50, `median round trip ${median.toFixed(1)} ms (90th percentile ${times[Math.floor(times.length * 0.9)].toFixed(1)} ms) during ${sent} attacks`);
    assert.equal((await fetch(`${b.url}/health`)).status, 200);
  } finally {
    await attacker?.terminate();
    await c.close();
    await b.stop();
  }
});
