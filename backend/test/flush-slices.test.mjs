// A flush of fan-out stops at its time budget whatever each transition costs, so that
// other work (a write, results coming in) gets its turn soon; cheap transitions still
// go out together, and every pending connection gets its transition in the end.
import { test } from "node:test";
import assert from "node:assert/strict";
import { fakeConnection, loadConnections } from "./liveFixture.mjs";

const { Updates, LiveQueries, Session, QueryRef, queryResultText } = await loadConnections("kivo-flush-slices-test");

/** Budget of one flush, as the flush keeps it. */
const SLICE_MS = 3;

/** `count` connections each with one new result at commit 2; writing a frame to any of them takes `frameMs`. */
function world(count, frameMs) {
  const live = new LiveQueries({ pool: { runThen() {} }, latest: () => 2n, fieldsOf: () => [], onNews() {} });
  const updates = new Updates(live, () => 2n, (line) => assert.fail(line));
  let written = 0;
  const onFrame = () => {
    written++;
    const until = performance.now() + frameMs;
    while (performance.now() < until);
  };
  for (let i = 0; i < count; i++) {
    const { session } = fakeConnection(Session, updates, onFrame);
    const ref = new QueryRef(session, 1);
    const old = queryResultText({ ok: true, json: `{"v":1}` }, "null");
    ref.sub = { ...queryResultText({ ok: true, json: `{"v":2,"i":${i}}` }, "null"), ts: 2n, staleAt: null };
    ref.lastSent = old.resultText;
    session.queries.set(1, ref);
    session.sent = { querySet: 1, identity: 0, ts: 1n };
    session.targetQuerySet = 1;
    if (session.noteNews(ref)) updates.markPending(session);
  }
  return { updates, written: () => written };
}

const cases = [
  // Read every eighth connection, the clock let a slice of 2 ms transitions run to 16 ms.
  { name: "transitions of 2 ms each: a slice stops at its budget", count: 12, frameMs: 2, firstAtMost: Math.ceil(SLICE_MS / 2) + 1 },
  { name: "transitions of 0.25 ms each: a slice stops at its budget", count: 60, frameMs: 0.25, firstAtMost: Math.ceil(SLICE_MS / 0.25) + 1 },
  { name: "cheap transitions are not cut one by one", count: 20, frameMs: 0, firstAtLeast: 2 },
];

for (const c of cases) {
  test(c.name, () => {
    const w = world(c.count, c.frameMs);
    w.updates.flush();
    const first = w.written();
    if (c.firstAtMost !== undefined) assert.ok(first >= 1 && first <= c.firstAtMost, `first slice wrote ${first}, at most ${c.firstAtMost} expected`);
    if (c.firstAtLeast !== undefined) assert.ok(first >= c.firstAtLeast, `first slice wrote ${first}`);
    let slices = 1;
    while (w.updates.pending.size && slices < 1000) {
      w.updates.flush();
      slices++;
    }
    assert.equal(w.written(), c.count, "every connection got its transition");
  });
}

const turn = () => new Promise((resolve) => setImmediate(resolve));

test("work waiting for a flush goes after its first slice, not after the whole fan-out", async () => {
  const w = world(12, 2);
  w.updates.schedule();
  let sawWritten = -1;
  w.updates.afterNextSlice(() => (sawWritten = w.written()));
  while (sawWritten < 0) await turn();
  assert.ok(sawWritten >= 1 && sawWritten < 12, `ran after ${sawWritten} of 12 transitions`);
  while (w.written() < 12) await turn();
});

test("with no flush scheduled, waiting work goes at the next turn", async () => {
  const w = world(0, 0);
  let ran = false;
  w.updates.afterNextSlice(() => (ran = true));
  assert.equal(ran, false);
  await turn();
  assert.equal(ran, true);
});
