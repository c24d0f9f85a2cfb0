// Hundreds of live queries built on one shared nested result, run by several query
// workers: every subscriber sees every message, each connection's transitions come in
// timestamp order, and every transition shows a connection one snapshot (all of its
// queries agree at every step).
import { test } from "node:test";
import assert from "node:assert/strict";
import { startBackend } from "../testing/startBackend.mjs";
import { FIXTURES, client, rawSocket, tsOf } from "./helpers.mjs";

const SOCKETS = 5;
const PER_SOCKET = 60;
const MESSAGES = 12;

test("hundreds of subscribers of one shared page each see every message, in order and at one snapshot", { timeout: 120_000 }, async () => {
  const b = await startBackend({ functionsDir: FIXTURES, env: { KIVO_QUERY_WORKERS: "3" } });
  const sockets = [];
  const writer = client(b.url);
  try {
    for (let s = 0; s < SOCKETS; s++) {
      const raw = await rawSocket(b.url, `watcher ${s}`, { localAddress: `127.0.0.${40 + s}` });
      sockets.push(raw);
      raw.connect(crypto.randomUUID());
      const modifications = Array.from({ length: PER_SOCKET }, (_, q) => ({ type: "Add", queryId: q, udfPath: "messages:listFor", args: [{ space: "crowd", watcher: s * PER_SOCKET + q }] }));
      raw.send({ type: "ModifyQuerySet", baseVersion: 0, newVersion: 1, modifications });
    }
    await Promise.all(sockets.map((raw) => raw.next((f) => f.type === "Transition" && f.endVersion.querySet === 1, 0, 30_000)));
    // One at a time and in a burst: commits close together re-run the crowd while it runs.
    const sent = [];
    for (let i = 0; i < MESSAGES / 2; i++) sent.push(await writer.mutation("messages:send", { space: "crowd", body: `one ${i}` }));
    await Promise.all(Array.from({ length: MESSAGES / 2 }, (_, i) => writer.mutation("messages:send", { space: "crowd", body: `burst ${i}` })));
    const everything = (raw) => raw.frames.some((f) => f.type === "Transition" && f.modifications.length && f.modifications.every((m) => m.value?.bodies.length === MESSAGES));

    for (const [s, raw] of sockets.entries()) {
      await raw.next(() => everything(raw), 0, 60_000);
      const transitions = raw.frames.filter((f) => f.type === "Transition");
      const latest = new Map();
      let lastTs = -1n;
      for (const t of transitions) {
        const ts = tsOf(t.endVersion.ts);
        assert.ok(ts >= lastTs, `socket ${s}: transitions in timestamp order`);
        assert.equal(t.startVersion.ts, transitions[transitions.indexOf(t) - 1]?.endVersion.ts ?? t.startVersion.ts, `socket ${s}: each starts where the last ended`);
        lastTs = ts;
        for (const m of t.modifications) {
          assert.equal(m.type, "QueryUpdated", `socket ${s}: ${m.errorMessage ?? ""}`);
          assert.equal(m.value.watcher, s * PER_SOCKET + m.queryId, "each query keeps its own part");
          latest.set(m.queryId, m.value.bodies.join("|"));
        }
        // Once all of its queries have results, the connection is shown one snapshot at every step.
        if (latest.size === PER_SOCKET) assert.equal(new Set(latest.values()).size, 1, `socket ${s}: its queries disagree after a transition`);
      }
      const final = latest.get(0).split("|");
      assert.equal(final.length, MESSAGES, `socket ${s}: every message seen`);
      assert.deepEqual(final.slice(MESSAGES / 2).reverse(), Array.from({ length: MESSAGES / 2 }, (_, i) => `one ${i}`), `socket ${s}: in commit order`);
    }
    const health = await (await fetch(`${b.url}/health`)).json();
    assert.equal(health.liveQueries, SOCKETS * PER_SOCKET);
    assert.ok(health.refiled < health.runs, "runs that read the same are not filed again");
  } finally {
    await writer.close();
    for (const s of sockets) s.ws.terminate();
    await b.stop();
  }
});
