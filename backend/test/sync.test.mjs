// The sync protocol as it travels on the socket: a mutation's reply precedes the
// transition that shows its effect, connections sharing a query get the same
// update, and connections whose queries a commit did not touch get nothing.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startBackend } from "../testing/startBackend.mjs";
import { FIXTURES, subscribedSocket, tsOf } from "./helpers.mjs";

let b;
before(async () => (b = await startBackend({ functionsDir: FIXTURES })));
after(async () => b?.stop());

const rawClient = (name, queries) => subscribedSocket(b.url, name, queries);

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
