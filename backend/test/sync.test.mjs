// The sync protocol as it travels on the socket: a mutation's reply precedes the
// transition that shows its effect, connections sharing a query get the same
// update, and connections whose queries a commit did not touch get nothing.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import WebSocket from "ws";
import { startBackend } from "../testing/startBackend.mjs";
import { FIXTURES } from "./helpers.mjs";

let b;
before(async () => (b = await startBackend({ functionsDir: FIXTURES })));
after(async () => b?.stop());

const tsOf = (base64) => Buffer.from(base64, "base64").readBigUInt64LE(0);

/** A bare protocol client that keeps every frame it receives. */
async function rawClient(name, queries) {
  const ws = new WebSocket(`${b.url.replace("http", "ws")}/api/1.48.0/sync`);
  const frames = [];
  const waiters = [];
  ws.on("message", (d) => {
    frames.push(JSON.parse(String(d)));
    for (const w of [...waiters]) w();
  });
  await new Promise((resolve, reject) => (ws.once("open", resolve), ws.once("error", reject)));
  const send = (m) => ws.send(JSON.stringify(m));
  /** The first frame from index `from` on that `pred` accepts, waiting for it if need be. */
  const next = (pred, from = 0, timeoutMs = 5000) =>
    new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`${name}: no matching frame; got ${JSON.stringify(frames).slice(0, 400)}`)), timeoutMs);
      const check = () => {
        const found = frames.slice(from).find(pred);
        if (!found) return;
        clearTimeout(timer);
        waiters.splice(waiters.indexOf(check), 1);
        resolve(found);
      };
      waiters.push(check);
      check();
    });
  send({ type: "Connect", sessionId: `raw-${name}-${Date.now()}`, connectionCount: 0, lastCloseReason: null, clientTs: Date.now() });
  send({
    type: "ModifyQuerySet",
    baseVersion: 0,
    newVersion: 1,
    modifications: queries.map(([udfPath, args], queryId) => ({ type: "Add", queryId, udfPath, args: [args] })),
  });
  await next((f) => f.type === "Transition" && f.endVersion.querySet === 1);
  return { ws, frames, send, next };
}

test("a mutation's reply comes first, then one shared update for every subscriber and nothing for others", async () => {
  const list = (space) => ["messages:list", { space, limit: 5 }];
  const writer = await rawClient("writer", [list("sx")]);
  const reader = await rawClient("reader", [list("sx")]);
  const elsewhere = await rawClient("elsewhere", [list("sx-other")]);
  const clients = [writer, reader, elsewhere];
  try {
    const marks = clients.map((c) => c.frames.length);
    writer.send({ type: "Mutation", requestId: 0, udfPath: "messages:send", args: [{ space: "sx", body: "hi" }] });
    const reply = await writer.next((f) => f.type === "MutationResponse");
    assert.equal(reply.success, true);
    const shows = (f) => f.type === "Transition" && f.modifications.some((m) => m.type === "QueryUpdated" && m.value[0]?.body === "hi");
    const [mine, theirs] = await Promise.all([writer.next(shows), reader.next(shows)]);
    assert.ok(writer.frames.indexOf(reply) < writer.frames.indexOf(mine), "the transition overtook the reply");
    assert.ok(tsOf(mine.endVersion.ts) >= tsOf(reply.ts), "the transition is older than the mutation");
    assert.deepEqual(theirs.modifications, mine.modifications);
    // A second write to the same space proves the other connection had its chance to hear of the first.
    writer.send({ type: "Mutation", requestId: 1, udfPath: "messages:send", args: [{ space: "sx", body: "again" }] });
    await reader.next((f) => f.type === "Transition" && f.modifications.some((m) => m.value?.[0]?.body === "again"));
    assert.deepEqual(elsewhere.frames.slice(marks[2]).filter((f) => f.type === "Transition"), []);
    // Every transition starts where the previous one ended.
    for (const c of clients) {
      const transitions = c.frames.filter((f) => f.type === "Transition");
      for (let i = 1; i < transitions.length; i++) assert.deepEqual(transitions[i].startVersion, transitions[i - 1].endVersion);
    }
  } finally {
    for (const c of clients) c.ws.close();
  }
});

test("a failing mutation is answered with its error and changes no subscriber's result", async () => {
  const watcher = await rawClient("watcher", [["messages:list", { space: "sf" }]]);
  const writer = await rawClient("failer", []);
  try {
    const mark = watcher.frames.length;
    writer.send({ type: "Mutation", requestId: 0, udfPath: "messages:sendThenFail", args: [{ space: "sf" }] });
    const reply = await writer.next((f) => f.type === "MutationResponse");
    assert.equal(reply.success, false);
    assert.match(reply.result.split("\n")[0], /Uncaught Error: Failed after writing/);
    writer.send({ type: "Mutation", requestId: 1, udfPath: "messages:send", args: [{ space: "sf", body: "ok" }] });
    // The first update after the failure already shows only the later write.
    const update = await watcher.next((f) => f.type === "Transition" && f.modifications.length > 0, mark);
    assert.deepEqual(update.modifications[0].value.map((m) => m.body), ["ok"]);
  } finally {
    watcher.ws.close();
    writer.ws.close();
  }
});
