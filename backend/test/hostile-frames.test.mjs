// Frames an outsider can send without signing in: each is refused with a clear error
// on its own socket (or its own request), and the server goes on serving.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { readFileSync } from "node:fs";
import Database from "better-sqlite3";
import { startBackend } from "../testing/startBackend.mjs";
import { FIXTURES, rawSocket } from "./helpers.mjs";

let b;
before(async () => (b = await startBackend({ functionsDir: FIXTURES })));
after(async () => b?.stop());

const MiB = 1024 * 1024;
/** `depth` levels of arrays around a number, as JSON text. */
const nested = (depth) => "[".repeat(depth) + "1" + "]".repeat(depth);

async function assertServing() {
  const exit = await Promise.race([b.exited, new Promise((r) => setTimeout(() => r(null), 50))]);
  assert.equal(exit, null, `the backend exited:\n${b.output().slice(-2000)}`);
  assert.equal((await fetch(`${b.url}/health`)).status, 200);
}

async function opened(name) {
  const raw = await rawSocket(b.url, name);
  raw.connect(crypto.randomUUID());
  return raw;
}

/** Sends a call as raw text and waits for its reply on the same socket. */
async function call(raw, type, requestId, udfPath, argsJson, timeoutMs = 30000) {
  const from = raw.frames.length;
  raw.ws.send(`{"type":"${type}","requestId":${requestId},"udfPath":"${udfPath}","args":[${argsJson}]}`);
  return raw.next((f) => f.requestId === requestId && /Response$/.test(f.type), from, timeoutMs);
}

test("refusals whose text is long in bytes close only their socket, with a reason a close frame holds", async () => {
  const cases = [
    ["unknown type", { type: "未".repeat(60) }],
    ["query-set base version", { type: "ModifyQuerySet", baseVersion: "版".repeat(60), newVersion: 1, modifications: [] }],
    ["authentication base version", { type: "Authenticate", tokenType: "None", baseVersion: "版".repeat(60) }],
    ["token type", { type: "Authenticate", tokenType: "型".repeat(60), baseVersion: 0 }],
    ["query path", { type: "ModifyQuerySet", baseVersion: 0, newVersion: 1, modifications: [{ type: "Add", queryId: 0, udfPath: 7, args: "查".repeat(60) }] }],
  ];
  for (const [name, frame] of cases) {
    const raw = await opened(name);
    raw.send(frame);
    const fatal = await raw.next((f) => f.type === "FatalError");
    const { code, reason } = await raw.closed;
    assert.equal(code, 1011, `${name}: closed with ${code}`);
    assert.ok(reason.length > 0 && reason.length <= 123, `${name}: a reason of ${reason.length} bytes`);
    assert.ok(fatal.error.length < 300, `${name}: ${fatal.error}`);
    await assertServing();
  }
});

test("a frame over the message bound is refused at its header, with a reason", async () => {
  const raw = await opened("huge");
  raw.ws.send(Buffer.alloc(10 * MiB, 0x20));
  const { code, reason } = await raw.closed;
  assert.equal(code, 1009);
  assert.match(String(reason), /too large.*9 MiB/);
  await assertServing();
});

test("a socket's large frames are read one at a time: a flood of them is not held in memory", async () => {
  const peak = () => Number(/VmHWM:\s+(\d+)/.exec(readFileSync(`/proc/${b.pid}/status`, "utf8"))[1]) / 1024;
  const raw = await opened("flood of large frames");
  const before = peak();
  const frame = `{"type":"Event","eventType":"x","event":"${"e".repeat(8 * MiB)}"}`;
  for (let i = 0; i < 40; i++) raw.ws.send(frame);
  // Read in order behind them, so its answer shows that every one was taken in.
  const m = await call(raw, "Mutation", 1, "messages:send", `{"space":"flood","body":"after"}`, 120000);
  assert.equal(m.success, true);
  const grew = peak() - before;
  assert.ok(grew < 200, `resident memory peaked ${grew.toFixed(0)} MiB higher for 320 MiB sent`);
});

test("values nested deeper than 64 levels get the validator's error, and the socket stays open", async () => {
  const raw = await opened("deep");
  const deep = [65, 5000, 3_500_000];
  let id = 0;
  for (const depth of deep) {
    const m = await call(raw, "Mutation", ++id, "messages:send", `{"space":"deep","body":${nested(depth - 1)}}`);
    assert.equal(m.success, false);
    assert.match(m.result, /ArgumentValidationError: Value is nested more than 64 levels deep/, `depth ${depth}`);
    const a = await call(raw, "Action", ++id, "messages:viaAction", `{"space":"deep","body":${nested(depth - 1)}}`);
    assert.match(a.result, /nested more than 64 levels deep/, `action, depth ${depth}`);
  }
  // As deep as allowed: the arguments' object and 63 arrays inside it.
  const ok = await call(raw, "Mutation", ++id, "messages:send", `{"space":"deep","body":"fine"}`);
  assert.equal(ok.success, true);
  const from = raw.frames.length;
  const adds = [64, 65, 5000].map((depth, queryId) => `{"type":"Add","queryId":${queryId},"udfPath":"messages:echo","args":[{"value":${nested(depth - 1)}}]}`);
  raw.ws.send(`{"type":"ModifyQuerySet","baseVersion":0,"newVersion":1,"modifications":[${adds.join(",")}]}`);
  const t = await raw.next((f) => f.type === "Transition" && f.endVersion.querySet === 1, from, 30000);
  const byId = Object.fromEntries(t.modifications.map((m) => [m.queryId, m]));
  assert.equal(byId[0].type, "QueryUpdated");
  assert.equal(JSON.stringify(byId[0].value), nested(63));
  for (const q of [1, 2]) {
    assert.equal(byId[q].type, "QueryFailed");
    assert.match(byId[q].errorMessage, /nested more than 64 levels deep/);
  }
  await assertServing();
});

test("request bodies: over the bound get a 413, deep values the validator's error", async () => {
  const post = (route, body) => fetch(`${b.url}/api/${route}`, { method: "POST", headers: { "content-type": "application/json" }, body });
  const big = await post("mutation", `{"path":"messages:send","args":{"space":"h","body":"${"x".repeat(10 * MiB)}"}}`);
  assert.equal(big.status, 413);
  assert.match((await big.json()).message, /too large/);
  for (const depth of [65, 3_500_000]) {
    const res = await post("query", `{"path":"messages:echo","args":{"value":${nested(depth - 1)}}}`);
    assert.equal(res.status, 560, `depth ${depth}`);
    assert.match((await res.json()).errorMessage, /nested more than 64 levels deep/);
  }
  await assertServing();
});

test("a query set beyond the per-connection bound is refused with a clear error", async () => {
  const add = (from, count) =>
    Array.from({ length: count }, (_, i) => ({ type: "Add", queryId: from + i, udfPath: "messages:list", args: [{ space: `q${from + i}` }] }));
  // One frame with far too many.
  const flood = await opened("flood");
  flood.send({ type: "ModifyQuerySet", baseVersion: 0, newVersion: 1, modifications: add(0, 50_000) });
  assert.match((await flood.next((f) => f.type === "FatalError")).error, /Too many query-set changes in one message: the limit is 512/);
  // Under the bound per frame, over it in total.
  const steps = await opened("steps");
  steps.send({ type: "ModifyQuerySet", baseVersion: 0, newVersion: 1, modifications: add(0, 256) });
  const first = await steps.next((f) => f.type === "Transition", 0, 30000);
  assert.equal(first.modifications.length, 256);
  steps.send({ type: "ModifyQuerySet", baseVersion: 1, newVersion: 2, modifications: add(256, 1) });
  assert.match((await steps.next((f) => f.type === "FatalError")).error, /Too many queries on one connection: the limit is 256/);
  await assertServing();
});

test("only a well-formed UUID is taken as a session id, and nothing else is recorded", async () => {
  const bad = ["x".repeat(8 * MiB - 200), "fuzz", "", "6f1c2b1e-4d3a-4b2c-9a1e-3c5d7e9f1a2b-extra", 42, null];
  for (const sessionId of bad) {
    const raw = await rawSocket(b.url, `session ${String(sessionId).slice(0, 10)}`);
    raw.send({ type: "Connect", sessionId, connectionCount: 0, lastCloseReason: "InitialConnect", clientTs: 0 });
    raw.send({ type: "Mutation", requestId: 1, udfPath: "messages:send", args: [{ space: "sessions", body: "bad" }] });
    const fatal = await raw.next((f) => f.type === "FatalError");
    assert.match(fatal.error, /Connect needs a session id that is a UUID/);
    assert.ok(fatal.error.length < 200);
    await raw.closed;
  }
  const good = await opened("good session");
  assert.equal((await call(good, "Mutation", 1, "messages:send", `{"space":"sessions","body":"good"}`)).success, true);
  const db = new Database(path.join(b.dataDir, "kivo.sqlite3"), { readonly: true });
  try {
    const sessions = db.prepare("SELECT session FROM applied_mutations").all().map((r) => r.session);
    assert.ok(sessions.length > 0 && sessions.every((s) => /^[0-9a-f-]{36}$/.test(s)), `recorded sessions: ${sessions.map((s) => s.slice(0, 40))}`);
  } finally {
    db.close();
  }
  await assertServing();
});

test("a client's field name never becomes a prototype: `__proto__` is refused like any extra field", async () => {
  const raw = await opened("proto");
  const cases = [
    ["messages:send", `{"space":"p","body":"b","__proto__":{"rank":1}}`, /extra field `__proto__`/],
    ["messages:send", `{"space":"p","body":"b","toString":1}`, /extra field `toString`/],
    ["messages:send", `{"space":"p","body":"b","constructor":{}}`, /extra field `constructor`/],
  ];
  let id = 0;
  for (const [udfPath, args, expected] of cases) {
    const m = await call(raw, "Mutation", ++id, udfPath, args);
    assert.equal(m.success, false, args);
    assert.match(m.result, expected);
  }
  const from = raw.frames.length;
  raw.ws.send(`{"type":"ModifyQuerySet","baseVersion":0,"newVersion":1,"modifications":[{"type":"Add","queryId":0,"udfPath":"messages:echo","args":[{"value":{"a":{"__proto__":{"admin":true}}}}]}]}`);
  const t = await raw.next((f) => f.type === "Transition", from);
  assert.equal(t.modifications[0].type, "QueryFailed");
  assert.match(t.modifications[0].errorMessage, /Field name `__proto__` is not allowed/);
  const res = await fetch(`${b.url}/api/mutation`, { method: "POST", body: `{"path":"messages:send","args":{"space":"p","body":"b","__proto__":{}}}` });
  assert.match((await res.json()).errorMessage, /extra field `__proto__`/);
});
