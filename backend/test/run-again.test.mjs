// A live query touched while it ran waits a moment before its next run, so that a
// stream of commits (read marks after a message) costs it one run, not one per round;
// and each run is counted under what sent it.
import { test } from "node:test";
import assert from "node:assert/strict";
import { setTimeout as sleep } from "node:timers/promises";
import { liveWorld, loadLiveQueries, tick } from "./liveFixture.mjs";

const { LiveQueries, range } = await loadLiveQueries("kivo-run-again-test");

const FIELDS = { by_space: ["space"] };
const AGAIN_MS = 40;
const insert = (table, doc) => ({ table, id: doc._id, before: null, after: doc });
const mark = (id) => insert("spaceMembers", { _id: id, _creationTime: 1, space: "a" });
const message = (id) => insert("messages", { _id: id, _creationTime: 1, space: "a" });
const reads = { docs: new Set(), ranges: [range("spaceMembers", "by_space", "a"), range("messages", "by_space", "a"), range("presence", "by_space", "a")] };

function world(againMs) {
  const w = liveWorld(LiveQueries, FIELDS, {}, { againMs });
  const finish = async (run, ts) => {
    run.resolve({ ts, outcome: { ok: true, json: String(ts) }, reads, journal: null });
    await tick();
  };
  return { ...w, finish };
}

test("commits landing while it runs and while it waits fold into one run, sent once the wait is over", async () => {
  const w = world(AGAIN_MS);
  const sub = w.live.subscribe("alice", "spaces:get", {}, null, null);
  await w.finish(w.runs[0], 1n);
  w.commit(2n, [mark("r1")]);
  assert.equal(w.runs.length, 2, "touched while idle: it runs at once");
  w.commit(3n, [mark("r2")]);
  w.commit(4n, [mark("r3")]);
  await w.finish(w.runs[1], 2n);
  assert.equal(w.runs.length, 2, "touched while it ran: it waits");
  // Not shown as good past the first commit it has not read.
  assert.equal(w.live.consistentTs([sub], 0n), 2n);
  w.commit(5n, [mark("r4")]);
  w.commit(6n, [mark("r5")]);
  assert.equal(w.runs.length, 2, "commits during the wait send no run of their own");
  await sleep(AGAIN_MS * 2);
  assert.equal(w.runs.length, 3, "one run for the four commits");
  assert.equal(w.runs[2].from, 6n);
  await w.finish(w.runs[2], 6n);
  assert.equal(w.live.consistentTs([sub], 0n), 6n);
  await sleep(AGAIN_MS * 2);
  assert.equal(w.runs.length, 3, "nothing touched it since: no further run");
});

test("without a wait it runs again as soon as its run ends", async () => {
  const w = world(0);
  w.live.subscribe("alice", "spaces:get", {}, null, null);
  await w.finish(w.runs[0], 1n);
  w.commit(2n, [mark("r1")]);
  w.commit(3n, [mark("r2")]);
  await w.finish(w.runs[1], 2n);
  assert.equal(w.runs.length, 3);
});

test("a query let go of while it waits is not run", async () => {
  const w = world(AGAIN_MS);
  const sub = w.live.subscribe("alice", "spaces:get", {}, null, null);
  await w.finish(w.runs[0], 1n);
  w.commit(2n, [mark("r1")]);
  w.commit(3n, [mark("r2")]);
  await w.finish(w.runs[1], 2n);
  w.live.release("alice", sub);
  await sleep(AGAIN_MS * 2);
  assert.equal(w.runs.length, 2);
});

test("runs are counted under what sent them: the commit that first touched them since their last run", async () => {
  const w = world(0);
  w.live.subscribe("alice", "spaces:get", {}, null, null);
  w.live.subscribe("bob", "messages:list", {}, null, null);
  await w.finish(w.runs[0], 1n);
  await w.finish(w.runs[1], 1n);
  const steps = [
    [2n, [message("m1"), mark("r1")]],
    [3n, [mark("r2"), insert("reads", { _id: "x1", _creationTime: 1, space: "a" })]],
    [4n, [insert("presence", { _id: "p1", _creationTime: 1, space: "a" }), insert("messages", { _id: "m2", _creationTime: 1, space: "a" })]],
    [5n, [insert("presence", { _id: "p2", _creationTime: 1, space: "a" })]],
  ];
  for (const [ts, writes] of steps) {
    w.commit(ts, writes);
    for (const run of w.runs.slice(-2)) await w.finish(run, ts);
  }
  assert.deepEqual(w.live.stats().byCause, {
    "first run": { "spaces:get": 1, "messages:list": 1 },
    message: { "spaces:get": 2, "messages:list": 2 },
    "read mark": { "spaces:get": 1, "messages:list": 1 },
    presence: { "spaces:get": 1, "messages:list": 1 },
  });
});
