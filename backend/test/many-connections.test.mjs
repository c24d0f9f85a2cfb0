// Many connections without an account: each source holds a bounded number of them,
// and all of them together a bounded number of live queries.
import { test } from "node:test";
import assert from "node:assert/strict";
import { startBackend } from "../testing/startBackend.mjs";
import { FIXTURES, rawSocket, subscribedSocket, pair, assertKeptGoing } from "./helpers.mjs";

const health = async (b) => (await fetch(`${b.url}/health`)).json();

test("signed-out connections together hold a bounded number of live queries", { timeout: 120_000 }, async () => {
  const b = await startBackend({ functionsDir: FIXTURES });
  const sockets = [];
  try {
    const outcomes = [];
    for (let s = 0; s < 6; s++) {
      const raw = await rawSocket(b.url, `outsider ${s}`, { localAddress: `127.0.0.${10 + s}` });
      sockets.push(raw);
      raw.connect(crypto.randomUUID());
      const modifications = Array.from({ length: 256 }, (_, q) => ({ type: "Add", queryId: q, udfPath: "messages:list", args: [{ space: `o${s}-${q}` }] }));
      raw.send({ type: "ModifyQuerySet", baseVersion: 0, newVersion: 1, modifications });
      outcomes.push(raw.next((f) => f.type === "FatalError" || (f.type === "Transition" && f.endVersion.querySet === 1), 0, 60000));
    }
    const answers = await Promise.all(outcomes);
    const refused = answers.filter((f) => f.type === "FatalError");
    assert.equal(answers.length - refused.length, 2);
    for (const f of refused) assert.match(f.error, /Too many live queries on connections that are not signed in: the limit is 512 in all/);
    assert.ok((await health(b)).liveQueries <= 512 + 2);
  } finally {
    for (const s of sockets) s.ws.terminate();
    await b.stop();
  }
});

test("connections from one source are bounded; other sources are served", { timeout: 120_000 }, async () => {
  const b = await startBackend({ functionsDir: FIXTURES });
  const sockets = [];
  try {
    for (let i = 0; i < 512; i++) sockets.push(rawSocket(b.url, `crowd ${i}`, { localAddress: "127.0.0.9" }));
    const opened = await Promise.all(sockets);
    const extra = await rawSocket(b.url, "one too many", { localAddress: "127.0.0.9" });
    const { code, reason } = await extra.closed;
    assert.equal(code, 1008);
    assert.match(String(reason), /Too many connections from this address: the limit is 512/);
    const other = await rawSocket(b.url, "another source", { localAddress: "127.0.0.8" });
    other.connect(crypto.randomUUID());
    other.send({ type: "ModifyQuerySet", baseVersion: 0, newVersion: 1, modifications: [{ type: "Add", queryId: 0, udfPath: "messages:list", args: [{ space: "x" }] }] });
    await other.next((f) => f.type === "Transition");
    assert.equal((await health(b)).connections, 513);
    for (const s of opened) s.ws.terminate();
    other.ws.terminate();
  } finally {
    await b.stop();
  }
});

test("a crowd of signed-out sockets holding live queries on a busy space does not hold up a pair of members", { timeout: 120_000 }, async () => {
  const b = await startBackend({ functionsDir: FIXTURES });
  const crowd = [];
  let p;
  try {
    p = await pair(b.url, "pair", { signedIn: true });
    // As long as the measure beside the crowd: a loaded machine's rare stalls show in both alike.
    const base = await p.measure(6000);
    // 200 sockets from one machine, two queries each, all on the space the pair writes to:
    // every message makes all 400 run again.
    for (let i = 0; i < 200; i++) {
      const queries = [0, 1].map((q) => ["messages:newestFor", { space: "pair", watcher: 2 * i + q }]);
      crowd.push(await subscribedSocket(b.url, `crowd ${i}`, queries, { localAddress: "127.0.0.50" }));
    }
    assert.ok((await health(b)).liveQueries >= 400);
    const during = await p.measure(6000);
    // Served in turn, the pair waits for one of the crowd's queries, not for all of them;
    // what remains is sending 400 results a message, which a loaded machine feels.
    const figures = assertKeptGoing(base, during, 8);
    console.log(`${figures} beside 400 live queries of 200 signed-out sockets`);
    assert.deepEqual(await p.lost(), []);
    // The crowd is served too, only in turn.
    const last = crowd.at(-1);
    await last.next((f) => f.type === "Transition" && f.modifications.some((m) => m.value === `pair-${base.ack.length + during.ack.length - 1}`), 0, 30_000);
  } finally {
    for (const s of crowd) s.ws.terminate();
    await p?.close();
    await b.stop();
  }
});
