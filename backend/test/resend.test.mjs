// Resent mutations on the socket: a copy resent after a reconnect is answered from
// the record and applied once, while the record itself keeps only what clients may
// still resend, so it stays small under a stream of mutations from many sessions.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import Database from "better-sqlite3";
import { startBackend } from "../testing/startBackend.mjs";
import { FIXTURES, client, httpClient, rawSocket, relay, until } from "./helpers.mjs";

let b;
let db;
before(async () => {
  b = await startBackend({ functionsDir: FIXTURES });
  db = new Database(path.join(b.dataDir, "kivo.sqlite3"), { readonly: true, fileMustExist: true });
});
after(async () => {
  db?.close();
  await b?.stop();
});

/** The applied-mutation records, as request ids per session. */
function records() {
  const out = {};
  for (const { session, request } of db.prepare("SELECT session, request FROM applied_mutations ORDER BY session, request").all()) {
    (out[session] ??= []).push(request);
  }
  return out;
}

const bodies = async (space) => (await httpClient(b.url).query("messages:list", { space })).map((m) => m.body).sort();

const send = (socket, requestId, space, body) =>
  socket.send({ type: "Mutation", requestId, udfPath: "messages:send", args: [{ space, body }] });

const answerTo = (socket, requestId, from) => socket.next((f) => f.type === "MutationResponse" && f.requestId === requestId, from);

test("a mutation resent right after a reconnect is answered from the record and applied once; older records go", async () => {
  const session = crypto.randomUUID();
  // Frames this socket receives are lost with it: it never proves receiving an answer.
  const first = await rawSocket(b.url, "first", { autoPong: false });
  first.connect(session);
  for (const id of [0, 1, 2]) send(first, id, "rs1", `m${id}`);
  const answers = await Promise.all([0, 1, 2].map((id) => answerTo(first, id)));
  assert.ok(answers.every((a) => a.success));
  assert.deepEqual(records()[session], [0, 1, 2]);
  first.ws.terminate();

  // The client saw 0 settled before the socket went; it resends 1 and 2, then sends 3.
  const second = await rawSocket(b.url, "second", { autoPong: false });
  second.connect(session, 1);
  for (const id of [1, 2, 3]) send(second, id, "rs1", `m${id}`);
  const again = await Promise.all([1, 2, 3].map((id) => answerTo(second, id)));
  for (const id of [1, 2]) {
    assert.equal(again[id - 1].result, answers[id].result, `resent ${id} got another document`);
    assert.equal(again[id - 1].ts, answers[id].ts, `resent ${id} was committed again`);
  }
  assert.deepEqual(await bodies("rs1"), ["m0", "m1", "m2", "m3"]);
  assert.deepEqual(records()[session], [1, 2, 3], "what the client may still resend is kept, nothing older");

  // Still unproven after the second socket is gone too: a third resend is answered the same.
  second.ws.terminate();
  const third = await rawSocket(b.url, "third");
  third.connect(session, 2);
  send(third, 3, "rs1", "m3");
  assert.equal((await answerTo(third, 3)).result, again[2].result);
  assert.deepEqual(await bodies("rs1"), ["m0", "m1", "m2", "m3"]);
  // This socket answers pings: once it has the answer and a transition after it, nothing is left.
  await until(() => records()[session], (r) => r === undefined);
  third.ws.close();
});

test("answers a client has received are forgotten; a client that never confirms keeps its records", async () => {
  const silent = crypto.randomUUID();
  const raw = await rawSocket(b.url, "silent", { autoPong: false });
  raw.connect(silent);
  const c = client(b.url);
  try {
    for (const id of [0, 1, 2]) send(raw, id, "rs2", `raw${id}`);
    for (let i = 0; i < 5; i++) await c.mutation("messages:send", { space: "rs2", body: `c${i}` });
    await Promise.all([0, 1, 2].map((id) => answerTo(raw, id)));
    await until(records, (r) => Object.keys(r).length === 1);
    assert.deepEqual(records(), { [silent]: [0, 1, 2] });
  } finally {
    await c.close();
    raw.ws.close();
  }
});

test("the real client resends a mutation whose answer was lost; it is applied once", async () => {
  const r = await relay(b.port);
  const c = client(r.url);
  try {
    await c.mutation("messages:send", { space: "rs3", body: "warm-up" });
    r.cutAt("MutationResponse");
    const id = await c.mutation("messages:send", { space: "rs3", body: "lost answer" });
    assert.equal(r.cuts, 1, "the answer was not lost");
    assert.deepEqual(await bodies("rs3"), ["lost answer", "warm-up"]);
    const [stored] = await httpClient(b.url).query("messages:list", { space: "rs3", limit: 1 });
    assert.equal(stored._id, id);
  } finally {
    await c.close();
    await r.close();
  }
});

test("the record stays small under a stream of mutations from many sessions, through reconnects", async () => {
  // Records of the earlier tests' clients that never confirmed stay; only this stream's count.
  const earlier = Object.keys(records());
  const count = () => Object.entries(records()).reduce((n, [session, ids]) => n + (earlier.includes(session) ? 0 : ids.length), 0);
  const r = await relay(b.port);
  const clients = Array.from({ length: 16 }, () => client(r.url));
  const perClient = 40;
  let most = 0;
  let streaming = true;
  const sampler = (async () => {
    while (streaming) {
      most = Math.max(most, count());
      await new Promise((resolve) => setTimeout(resolve, 5));
    }
  })();
  try {
    const writers = clients.map(async (c, i) => {
      for (let n = 0; n < perClient; n++) {
        await c.mutation("messages:send", { space: "rs4", body: `w${i}-${n}` });
        // Every client loses its socket twice along the way and resends what it must.
        if (i === 0 && (n === 10 || n === 25)) r.cutAll();
      }
    });
    await Promise.all(writers);
    streaming = false;
    await sampler;
    const stored = await bodies("rs4");
    assert.equal(stored.length, clients.length * perClient, "a mutation was lost or applied twice");
    assert.equal(new Set(stored).size, stored.length, "a mutation was applied twice");
    assert.ok(most <= 4 * clients.length, `${most} records at once for ${clients.length} clients`);
    console.log(`most records at once: ${most}`);
    // A client whose last answer was cut before its proof and which then goes quiet keeps
    // that one record until the age prune: the server cannot tell it will not resend it.
    // One more mutation each on the now steady sockets shows it never will.
    await Promise.all(clients.map((c, i) => c.mutation("messages:send", { space: "rs4-end", body: `end${i}` })));
    // Nothing any connected client could still resend: the record empties.
    await until(count, (n) => n === 0);
  } finally {
    streaming = false;
    await Promise.all(clients.map((c) => c.close()));
    await r.close();
  }
});
