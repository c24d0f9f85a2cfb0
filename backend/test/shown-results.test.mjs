// What a connection is sent of a live query it shares with another: each new value once,
// nothing for a value that came out as it was (whatever object carries it), and nothing
// for a value it was already shown when it missed the ones in between (its output was
// behind meanwhile).
import { test } from "node:test";
import assert from "node:assert/strict";
import { fakeConnection, liveWorld, loadConnections } from "./liveFixture.mjs";

const { Updates, LiveQueries, Session, QueryRef } = await loadConnections("kivo-shown-results-test");

/** Two connections holding the same live query; each one's frames are the values it was sent. */
function world() {
  const { live, runs, commit } = liveWorld(LiveQueries, {});
  let latest = 1n;
  const updates = new Updates(live, () => latest, (line) => assert.fail(line));
  const connections = ["a", "b"].map(() => {
    const sent = [];
    const { session, ws } = fakeConnection(Session, updates, (frame) => {
      for (const m of frame.modifications) sent.push(m.type === "QueryUpdated" ? JSON.stringify(m.value) : `failed: ${m.errorMessage}`);
    });
    const ref = new QueryRef(session, 1);
    session.queries.set(1, ref);
    session.targetQuerySet = 1;
    return { session, ref, ws, sent };
  });
  for (const c of connections) c.ref.sub = live.subscribe(c.ref, "messages:list", {}, null, null);
  assert.equal(connections[0].ref.sub, connections[1].ref.sub, "one live query for both");
  const flush = () => {
    for (const c of connections) if (c.session.noteNews(c.ref)) updates.markPending(c.session);
    do updates.flush();
    while (updates.pending.size);
  };
  /** The query's next run ends with `value` (a fresh object each time: the same text, another object); "!text" fails. */
  const result = (value) => {
    const run = runs.shift();
    assert.ok(run, "a run is waiting");
    const outcome = value.startsWith("!") ? { ok: false, message: value.slice(1) } : { ok: true, json: value };
    run.resolve({ ts: latest, outcome, reads: { docs: new Set(["doc"]), ranges: [] }, journal: null });
    flush();
  };
  const touch = () => {
    latest++;
    commit(latest, [{ table: "t", id: "doc", before: null, after: { _id: "doc", _creationTime: 1 } }]);
  };
  return { connections, result, touch, flush };
}

const cases = [
  { name: "each new value once", steps: ["1", "2", "3"], a: ["1", "2", "3"], b: ["1", "2", "3"] },
  { name: "a value that came out as it was sends nothing", steps: ["1", "1", "2", "2"], a: ["1", "2"], b: ["1", "2"] },
  { name: "b behind while the value goes and comes back: b is sent nothing new", steps: ["1", "b behind", "2", "1", "b caught up"], a: ["1", "2", "1"], b: ["1"] },
  { name: "b behind while the value changes twice: b is sent the last", steps: ["1", "b behind", "2", "3", "b caught up"], a: ["1", "2", "3"], b: ["1", "3"] },
  { name: "b behind while the value changes and changes back and again", steps: ["1", "b behind", "2", "1", "1", "2", "b caught up", "2"], a: ["1", "2", "1", "2"], b: ["1", "2"] },
  { name: "a failure like the last sends nothing; a value after it is sent", steps: ["!gone", "!gone", "1", "b behind", "!gone", "1", "b caught up"], a: ["failed: gone", "1", "failed: gone", "1"], b: ["failed: gone", "1"] },
];

for (const { name, steps, a, b } of cases) {
  test(name, () => {
    const w = world();
    const [, cb] = w.connections;
    let first = true;
    for (const step of steps) {
      if (step === "b behind") cb.ws.bufferedAmount = 16 << 20;
      else if (step === "b caught up") {
        cb.ws.bufferedAmount = 0;
        cb.session.wantTransition();
        w.flush();
      } else {
        if (!first) w.touch();
        first = false;
        w.result(step);
      }
    }
    assert.deepEqual(w.connections[0].sent, a, "a");
    assert.deepEqual(cb.sent, b, "b");
  });
}
