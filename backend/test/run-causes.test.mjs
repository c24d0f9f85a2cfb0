// Each live query's run is counted under what sent it: the commit that first touched
// it since its last run (a message, a read mark, presence), or its first run.
import { test } from "node:test";
import assert from "node:assert/strict";
import { liveWorld, loadLiveQueries, tick } from "./liveFixture.mjs";

const { LiveQueries, range } = await loadLiveQueries("kivo-run-causes-test");

const FIELDS = { by_space: ["space"] };
const insert = (table, doc) => ({ table, id: doc._id, before: null, after: doc });
const mark = (id) => insert("spaceMembers", { _id: id, _creationTime: 1, space: "a" });
const message = (id) => insert("messages", { _id: id, _creationTime: 1, space: "a" });
const reads = { docs: new Set(), ranges: [range("spaceMembers", "by_space", "a"), range("messages", "by_space", "a"), range("presence", "by_space", "a")] };

function world() {
  const w = liveWorld(LiveQueries, FIELDS);
  const finish = async (run, ts) => {
    run.resolve({ ts, outcome: { ok: true, json: String(ts) }, reads, journal: null });
    await tick();
  };
  return { ...w, finish };
}

test("runs are counted under what sent them: the commit that first touched them since their last run", async () => {
  const w = world();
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

test("a big space's copy of everyone's marks counts as a read mark, not as something else", async () => {
  const w = world();
  w.live.subscribe("alice", "spaces:get", {}, null, null);
  await w.finish(w.runs[0], 1n);
  const copyReads = { docs: new Set(), ranges: [range("publishedMarks", "by_space", "a")] };
  w.live.subscribe("bob", "spaces:get", { copy: true }, null, null);
  w.runs[1].resolve({ ts: 1n, outcome: { ok: true, json: "1" }, reads: copyReads, journal: null });
  await tick();
  w.commit(2n, [insert("publishedMarks", { _id: "c1", _creationTime: 1, space: "a" })]);
  await w.finish(w.runs.at(-1), 2n);
  assert.deepEqual(w.live.stats().byCause["read mark"], { "spaces:get": 1 });
  assert.equal(w.live.stats().byCause.other, undefined);
});
