// A connection hears of every new result of its queries, and of results that came out as
// they were; only the first can need a transition, so the others cost no look at its
// queries. A change that cannot go out yet (another query still stale, the socket behind,
// the disk behind) goes out once it can, however it is woken then.
import { test } from "node:test";
import assert from "node:assert/strict";
import { fakeConnection, loadConnections } from "./liveFixture.mjs";

const { Updates, LiveQueries, Session, QueryRef, queryResultText } = await loadConnections("kivo-transition-news-test");

/** One connection holding queries 1 and 2, both shown at commit 1; `frames` are the transitions it was written. */
function world() {
  let latest = 1n;
  let durable = 1n;
  /** Whether commits wait for the test to put them on disk. */
  let diskHeld = false;
  const live = new LiveQueries({ pool: { runThen() {} }, latest: () => latest, fieldsOf: () => [], onNews() {} });
  const updates = new Updates(live, () => durable, (line) => assert.fail(line));
  const frames = [];
  const { session, ws, drained } = fakeConnection(Session, updates, (frame) => frames.push(frame));
  const refs = new Map();
  for (const id of [1, 2]) {
    const ref = new QueryRef(session, id);
    const { resultText, modification } = queryResultText({ ok: true, json: `{"q":${id},"v":0}` }, "null");
    ref.sub = { resultText, modification, ts: 1n, staleAt: null };
    ref.lastSent = resultText;
    session.queries.set(id, ref);
    refs.set(id, ref);
  }
  session.sent = { querySet: 1, identity: 0, ts: 1n };
  session.targetQuerySet = 1;
  /** What the live queries tell the connection when query `id` settles (value unchanged when `v` is undefined). */
  const settle = (id, { v, ts = latest, staleAt = null } = {}) => {
    const sub = refs.get(id).sub;
    if (v !== undefined) Object.assign(sub, queryResultText({ ok: true, json: `{"q":${id},"v":${v}}` }, "null"));
    Object.assign(sub, { ts, staleAt });
    // As the live queries' news reaches a connection: a flush only where it may show something.
    if (session.noteNews(refs.get(id))) updates.markPending(session);
  };
  const flush = () => {
    do updates.flush();
    while (updates.pending.size);
  };
  return {
    session,
    updates,
    frames,
    settle,
    flush,
    commit: () => {
      if (!diskHeld) durable = latest + 1n;
      return ++latest;
    },
    holdDisk: () => (diskHeld = true),
    setDurable: (ts) => (durable = ts),
    behind: () => (ws.bufferedAmount = 16 << 20),
    drained: () => {
      drained();
      flush();
    },
    shown: () => frames.flatMap((f) => f.modifications.map((m) => m.value)),
  };
}

const cases = [
  {
    name: "a result that came out as it was shows nothing",
    run(w) {
      w.commit();
      w.settle(2);
      w.flush();
    },
    shown: [],
  },
  {
    name: "a change waits while another query is stale, and goes out when that one comes out as it was",
    run(w) {
      const at = w.commit();
      w.session.queries.get(2).sub.staleAt = at;
      w.settle(1, { v: 1, ts: at });
      w.flush();
      assert.deepEqual(w.shown(), [], "not before query 2 is good at the commit");
      w.settle(2, { ts: at });
      w.flush();
    },
    shown: [{ q: 1, v: 1 }],
  },
  {
    name: "the transition owed for an answer waits for a stale query, and goes out when it comes out as it was",
    run(w) {
      const at = w.commit();
      w.session.queries.get(2).sub.staleAt = at;
      w.session.owe(at);
      w.flush();
      assert.equal(w.frames.length, 0, "not before query 2 is good at the commit");
      w.settle(2, { ts: at });
      w.flush();
      assert.equal(w.frames.length, 1);
      assert.equal(w.frames[0].endVersion.ts, Buffer.from(new BigUint64Array([at]).buffer).toString("base64"));
    },
    shown: [],
  },
  {
    name: "a change made while the connection is behind goes out once it drained",
    run(w) {
      w.behind();
      w.commit();
      w.settle(1, { v: 1 });
      w.flush();
      assert.deepEqual(w.shown(), [], "nothing while behind");
      w.drained();
    },
    shown: [{ q: 1, v: 1 }],
  },
  {
    name: "a change not yet on disk goes out once the disk has it",
    run(w) {
      w.holdDisk();
      const at = w.commit();
      w.settle(1, { v: 1 });
      w.flush();
      assert.deepEqual(w.shown(), [], "nothing before the sync");
      w.setDurable(at);
      w.updates.synced();
      w.flush();
    },
    shown: [{ q: 1, v: 1 }],
  },
  {
    name: "a result that changed and came back before the flush shows nothing",
    run(w) {
      const before = w.session.queries.get(1).sub.resultText;
      w.commit();
      w.settle(1, { v: 1 });
      Object.assign(w.session.queries.get(1).sub, { resultText: before });
      w.settle(1);
      w.flush();
    },
    shown: [],
  },
  {
    name: "each change goes out once, and later unchanged news adds nothing",
    run(w) {
      w.commit();
      w.settle(1, { v: 1 });
      w.flush();
      w.commit();
      w.settle(2, { v: 1 });
      w.settle(1);
      w.flush();
      w.commit();
      w.settle(1);
      w.settle(2);
      w.flush();
    },
    shown: [{ q: 1, v: 1 }, { q: 2, v: 1 }],
  },
];

for (const c of cases) {
  test(c.name, () => {
    const w = world();
    c.run(w);
    assert.deepEqual(w.shown(), c.shown);
  });
}

test("a transition asked for with no new result still goes out", () => {
  const w = world();
  w.commit();
  w.session.targetQuerySet = 2;
  w.session.wantTransition();
  w.flush();
  assert.equal(w.frames.length, 1);
  assert.deepEqual(w.frames[0].modifications, []);
  assert.equal(w.frames[0].endVersion.querySet, 2);
});
