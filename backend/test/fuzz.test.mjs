import { test } from "node:test";
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import WebSocket from "ws";
import { startBackend } from "../testing/startBackend.mjs";
import { FIXTURES, client, watch, until } from "./helpers.mjs";

// Seeded so that a failure can be replayed.
function rng(seed) {
  return () => ((seed = (seed * 1103515245 + 12345) >>> 0) / 2 ** 32);
}

function badFrames(random) {
  const session = { type: "Connect", sessionId: "6f1c2b1e-4d3a-4b2c-9a1e-3c5d7e9f1a2b", connectionCount: 0, lastCloseReason: null, clientTs: 0 };
  const pick = [
    () => randomBytes(1 + Math.floor(random() * 200)),
    () => "{not json",
    () => JSON.stringify(null),
    () => JSON.stringify([1, 2, 3]),
    () => JSON.stringify({ type: "Nonsense" }),
    () => JSON.stringify({ type: 42 }),
    () => JSON.stringify({ type: "ModifyQuerySet", baseVersion: 7, newVersion: 8, modifications: [] }),
    () => JSON.stringify({ type: "ModifyQuerySet", baseVersion: 0, newVersion: 1, modifications: [{ type: "Add", queryId: 1, udfPath: "messages:list", args: "x" }] }),
    () => JSON.stringify({ type: "Mutation", requestId: "x", udfPath: 5, args: {} }),
    () => JSON.stringify({ type: "Mutation", requestId: 2, udfPath: "no:such", args: [{}] }),
    () => JSON.stringify({ type: "Action", requestId: 3, udfPath: "messages:viaAction", args: [{ space: 1 }] }),
    () => JSON.stringify({ type: "Authenticate", tokenType: "Admin", value: "x", baseVersion: 0 }),
    () => JSON.stringify({ type: "Mutation", requestId: 4, udfPath: "messages:send", args: [{ space: "f", body: { $bytes: "!!" } }] }),
  ];
  return { session, next: () => pick[Math.floor(random() * pick.length)]() };
}

async function abuse(url, frames, random, { count = 3, waitMs = 150 } = {}) {
  const ws = new WebSocket(`${url.replace("http", "ws")}/api/1.48.0/sync`);
  const replies = [];
  ws.on("message", (d) => replies.push(JSON.parse(String(d))));
  ws.on("error", () => {});
  await new Promise((resolve) => (ws.once("open", resolve), ws.once("error", resolve)));
  const closed = new Promise((resolve) => ws.once("close", resolve));
  if (random() < 0.5) ws.send(JSON.stringify(frames.session));
  for (let i = 0; i < count && ws.readyState === ws.OPEN; i++) ws.send(frames.next());
  await Promise.race([closed, new Promise((r) => setTimeout(r, waitMs))]);
  ws.terminate();
  return replies;
}

test("malformed and oversized frames get an error; the server keeps serving everyone else", async () => {
  const b = await startBackend({ functionsDir: FIXTURES });
  const c = client(b.url);
  try {
    const w = watch(c, "messages:list", { space: "steady" });
    const random = rng(20240601);
    const frames = badFrames(random);
    const started = Date.now();
    const replies = [];
    for (let round = 0; round < 30 && Date.now() - started < 20000; round++) {
      const batch = await Promise.all(Array.from({ length: 5 }, () => abuse(b.url, frames, random)));
      replies.push(...batch.flat());
      await c.mutation("messages:send", { space: "steady", body: `r${round}` });
    }
    // A frame over the size limit closes only that socket.
    const huge = new WebSocket(`${b.url.replace("http", "ws")}/api/1.48.0/sync`);
    huge.on("error", () => {});
    await new Promise((r) => huge.once("open", r));
    const code = new Promise((r) => huge.once("close", (c) => r(c)));
    huge.send(Buffer.alloc(65 * 1024 * 1024, 0x20));
    assert.equal(await code, 1009);

    const kinds = new Set(replies.map((r) => r.type));
    assert.ok(kinds.has("FatalError"), "no socket was told why it was dropped");
    const fatal = replies.filter((r) => r.type === "FatalError").map((r) => r.error);
    assert.ok(fatal.some((e) => /not JSON/.test(e)) && fatal.some((e) => /Unknown message type/.test(e)));
    // Arguments over the limit are refused before the function runs; the socket stays usable.
    const big = await abuse(b.url, { session: frames.session, next: () => JSON.stringify({ type: "Mutation", requestId: 1, udfPath: "messages:send", args: [{ space: "f", body: "x".repeat(8.5 * 1024 * 1024) }] }) }, () => 0, { count: 1, waitMs: 3000 });
    assert.ok(big.some((r) => r.type === "MutationResponse" && r.success === false && /too large/.test(r.result)), JSON.stringify(big).slice(0, 300));
    await until(() => w.latest()?.length, (n) => n === 30, 10000);
    assert.equal((await fetch(`${b.url}/health`)).status, 200);
    const res = await fetch(`${b.url}/api/mutation`, { method: "POST", body: "{oops", headers: { "content-type": "application/json" } });
    assert.equal(res.status, 400);
  } finally {
    await c.close();
    await b.stop();
  }
});
