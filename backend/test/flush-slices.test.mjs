// A flush of fan-out stops at its time budget whatever each transition costs, its write
// to the socket included, so that other work (a write, results coming in) gets its turn
// soon; cheap transitions still go out together, and every pending connection gets its
// transition in the end.
import { test } from "node:test";
import assert from "node:assert/strict";
import { loadConnections } from "./liveFixture.mjs";

const { Updates, LiveQueries, Session, QueryRef, queryResultText } = await loadConnections("kivo-flush-slices-test");

/** Budget of one flush, as the flush keeps it. */
const SLICE_MS = 3;

/** A socket that, like a real one, writes what it gathered when uncorked: each frame then takes `frameMs`. */
function corkingSocket(frameMs, onWritten) {
  let corked = 0;
  let held = [];
  const write = (done) => {
    const until = performance.now() + frameMs;
    while (performance.now() < until);
    onWritten();
    done?.();
  };
  return {
    cork: () => corked++,
    uncork() {
      if (--corked) return;
      for (const done of held.splice(0)) write(done);
    },
    write(_bytes, done) {
      if (corked) held.push(done);
      else write(done);
      return true;
    },
    once() {},
  };
}

/** `count` connections each with one new result at commit 2; writing a frame to any of them takes `frameMs`. */
function world(count, frameMs) {
  const live = new LiveQueries({ pool: { runThen() {} }, latest: () => 2n, fieldsOf: () => [], onNews() {} });
  const updates = new Updates(live, () => 2n, (line) => assert.fail(line));
  let written = 0;
  for (let i = 0; i < count; i++) {
    const ws = { OPEN: 1, readyState: 1, bufferedAmount: 0, pause() {}, resume() {}, ping() {} };
    const host = { log() {}, markPending: (s, owed) => updates.markPending(s, owed), caughtUp: (s) => updates.markPending(s), drop() {} };
    const session = new Session(ws, corkingSocket(frameMs, () => written++), host);
    const ref = new QueryRef(session, 1);
    const old = queryResultText({ ok: true, json: `{"v":1}` }, "null");
    ref.sub = { ...queryResultText({ ok: true, json: `{"v":2,"i":${i}}` }, "null"), ts: 2n, staleAt: null };
    ref.lastSent = old.resultText;
    session.queries.set(1, ref);
    session.sent = { querySet: 1, identity: 0, ts: 1n };
    session.targetQuerySet = 1;
    if (session.noteNews(ref)) updates.markPending(session);
  }
  return { updates, framed: () => count - updates.pending.size, written: () => written };
}

const cases = [
  // With the writes left for after the slice, or the clock read every eighth connection,
  // a slice of 2 ms transitions ran far past its budget.
  { name: "transitions of 2 ms each: a slice stops at its budget", count: 12, frameMs: 2, firstAtMost: Math.ceil(SLICE_MS / 2) + 1 },
  { name: "transitions of 0.25 ms each: a slice stops at its budget", count: 60, frameMs: 0.25, firstAtMost: Math.ceil(SLICE_MS / 0.25) + 1 },
  { name: "cheap transitions are not cut one by one", count: 20, frameMs: 0, firstAtLeast: 2 },
];

for (const c of cases) {
  test(c.name, async () => {
    const w = world(c.count, c.frameMs);
    w.updates.flush();
    const first = w.framed();
    if (c.firstAtMost !== undefined) assert.ok(first >= 1 && first <= c.firstAtMost, `first slice wrote ${first}, at most ${c.firstAtMost} expected`);
    if (c.firstAtLeast !== undefined) assert.ok(first >= c.firstAtLeast, `first slice wrote ${first}`);
    let slices = 1;
    while (w.updates.pending.size && slices < 1000) {
      w.updates.flush();
      slices++;
    }
    await new Promise((resolve) => process.nextTick(resolve));
    assert.equal(w.written(), c.count, "every connection got its transition");
  });
}

const turn = () => new Promise((resolve) => setImmediate(resolve));

test("work waiting for a flush goes after its first slice, not after the whole fan-out", async () => {
  const w = world(12, 2);
  w.updates.schedule();
  let sawWritten = -1;
  w.updates.afterNextSlice(() => (sawWritten = w.framed()));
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
