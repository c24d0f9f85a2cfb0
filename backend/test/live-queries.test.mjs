// A live query's result read at one snapshot is good until the first later commit that
// touches what it read: commits that landed while it ran are checked against its new
// reads, whichever table they wrote and however many there were.
import { test } from "node:test";
import assert from "node:assert/strict";
import { liveWorld, loadLiveQueries, tick } from "./liveFixture.mjs";

const { LiveQueries, SMALL_WAVE, range } = await loadLiveQueries("kivo-live-queries-test");

const FIELDS = { by_space: ["space"], by_creation_time: [] };
const space = (name) => range("messages", "by_space", name);
const msg = (id, name) => ({ _id: id, _creationTime: 1, space: name });
const insert = (table, doc) => ({ table, id: doc._id, before: null, after: doc });

/** A pool whose runs finish when the test says so, at the snapshot it names. */
function world() {
  const { live, runs, news, commit } = liveWorld(LiveQueries, FIELDS);
  const finish = async (run, ts, reads) => {
    run.resolve({ ts, outcome: { ok: true, json: "1" }, reads: { docs: new Set(reads.docs ?? []), ranges: reads.ranges ?? [] }, journal: null });
    await tick();
  };
  return { live, runs, news, commit, finish };
}

const cases = [
  {
    name: "a commit to another table and one to another space leave it good; the first one into its space does not",
    reads: { ranges: [space("a")] },
    commits: [[3n, [insert("reads", { _id: "r1", space: "a" })]], [4n, [insert("messages", msg("m1", "b"))]], [5n, [insert("messages", msg("m2", "a"))]], [6n, [insert("messages", msg("m3", "a"))]]],
    good: 4n,
  },
  {
    name: "commits its snapshot already holds do not count",
    readAt: 4n,
    reads: { ranges: [space("a")] },
    commits: [[3n, [insert("messages", msg("m1", "a"))]], [4n, [insert("messages", msg("m2", "a"))]]],
    good: 4n,
  },
  {
    name: "a document read by id is touched by a write to it in any table",
    reads: { docs: ["u1"], ranges: [space("a")] },
    commits: [[3n, [insert("messages", msg("m1", "b"))]], [4n, [insert("users", { _id: "u1", name: "x" })]]],
    good: 3n,
  },
  {
    name: "nothing it read was written: good up to the latest commit",
    reads: { ranges: [space("a")] },
    commits: [[3n, [insert("messages", msg("m1", "b"))]], [4n, [insert("reads", { _id: "r1", space: "a" })]]],
    good: 4n,
  },
];

for (const c of cases) {
  test(c.name, async () => {
    const w = world();
    const sub = w.live.subscribe("alice", "chat:feed", {}, null, null);
    assert.equal(w.runs.length, 1);
    // The first result files its reads, so that the next run is sent while commits land.
    await w.finish(w.runs[0], 1n, c.reads);
    w.commit(2n, [insert("messages", msg("m0", "a"))]);
    const rerun = w.runs.at(-1);
    assert.equal(w.runs.length, 2, "a write into the space it read sends it to run again");
    for (const [ts, writes] of c.commits) w.commit(ts, writes);
    await w.finish(rerun, c.readAt ?? 2n, c.reads);
    const ts = w.live.consistentTs([sub], 0n);
    assert.equal(ts, c.good);
    // Stale before the latest commit: it runs again at once.
    assert.equal(w.runs.length, c.good < c.commits.at(-1)[0] ? 3 : 2);
  });
}

test("a run that comes back stale goes back in front of the line; a run a commit sends joins its end", async () => {
  const w = world();
  w.live.subscribe("alice", "chat:feed", {}, null, null);
  await w.finish(w.runs[0], 1n, { ranges: [space("a")] });
  w.commit(2n, [insert("messages", msg("m1", "a"))]);
  assert.equal(w.runs.length, 2);
  assert.ok(!w.runs[1].again, "sent by a commit: it takes its turn after those already waiting");
  // A message into its space while the run is with a worker: its result is stale on arrival.
  w.commit(3n, [insert("messages", msg("m2", "a"))]);
  await w.finish(w.runs[1], 2n, { ranges: [space("a")] });
  assert.equal(w.runs.length, 3);
  assert.equal(w.runs[2].again, true, "it waited its turn once already: not again behind the wave of the commit that made it late");
});

test("commits stay kept for the oldest run still going, whatever finishes before it", async () => {
  const w = world();
  const slow = w.live.subscribe("alice", "chat:feed", { space: "a" }, null, null);
  await w.finish(w.runs[0], 1n, { ranges: [space("a")] });
  const quick = w.live.subscribe("bob", "chat:feed", { space: "b" }, null, null);
  await w.finish(w.runs[1], 1n, { ranges: [space("b")] });
  // Both run again: the slow one from commit 2, the quick one from commit 3.
  w.commit(2n, [insert("messages", msg("m1", "a"))]);
  w.commit(3n, [insert("messages", msg("m2", "b")), insert("messages", msg("m2a", "a"))]);
  const [slowRun, quickRun] = w.runs.slice(2);
  assert.equal(slowRun.from, 2n);
  assert.equal(quickRun.from, 3n);
  w.commit(4n, [insert("messages", msg("m3", "a"))]);
  w.commit(5n, [insert("messages", msg("m4", "c"))]);
  // Finishing first must not drop the commits the slow run has yet to be checked against.
  await w.finish(quickRun, 5n, { ranges: [space("b")] });
  assert.equal(w.live.consistentTs([quick], 0n), 5n);
  await w.finish(slowRun, 2n, { ranges: [space("a")] });
  assert.equal(w.live.consistentTs([slow], 0n), 2n, "good up to the commit before the first one into its space");
});

test("the runs of a commit that touched few go before those of a big space's wave still waiting", async () => {
  const hurried = [];
  const { live, runs, commit } = liveWorld(LiveQueries, FIELDS, { hurry: (tasks) => (hurried.push(new Set([...tasks].map((t) => t.args.who))), []) });
  const members = Array.from({ length: SMALL_WAVE + 8 }, (_, i) => `m${i}`);
  const subscribe = (who, spaces) => ({ who, sub: live.subscribe(who, "chat:feed", { who }, null, null), spaces });
  // Every member's list of the big space; two of them also hold a duet, one with a rail over both.
  const subs = [...members.map((who) => subscribe(who, ["big"])), subscribe("duetA", ["duet"]), subscribe("duetB", ["duet"]), subscribe("railA", ["big", "duet"])];
  for (const [i, { spaces }] of subs.entries()) {
    runs[i].resolve({ ts: 1n, outcome: { ok: true, json: "1" }, reads: { docs: new Set(), ranges: spaces.map(space) }, journal: null });
  }
  await tick();
  runs.length = 0;
  commit(2n, [insert("messages", msg("w1", "big"))]);
  assert.equal(runs.length, members.length + 1, "the wave sends every holder of the big space");
  assert.deepEqual(hurried, [], "a wave keeps its turn in line");
  commit(3n, [insert("messages", msg("d1", "duet"))]);
  // The rail, already waiting for the wave's run, goes ahead as well: its member sees the duet's message.
  assert.deepEqual(hurried, [new Set(["duetA", "duetB", "railA"])]);
  assert.equal(runs.length, members.length + 3, "the rail runs once, for both commits");
});

test("a message's wave runs the queries of the part fewer members hold first, whichever part was filed first", async () => {
  // The space's page is held by the two members who have it open; its newest message by every member's rail.
  const part = (name, holders) => ({ key: JSON.stringify([`parts:${name}`, { space: "big" }]), reads: { docs: new Set(), ranges: [space("big")] }, holders });
  const page = part("page", ["ann", "bo"]);
  const newest = part("newest", ["ann", "bo", "cy", "di", "ed", "flo"]);
  for (const filedFirst of [newest, page]) {
    const { live, runs, commit } = liveWorld(LiveQueries, FIELDS, { forget: () => {} });
    const subs = [];
    for (const p of filedFirst === page ? [page, newest] : [newest, page]) for (const who of p.holders) subs.push({ who, p, sub: live.subscribe(who, `chat:${p === page ? "list" : "rail"}`, { who }, null, null) });
    for (const [i, { p }] of subs.entries()) {
      runs[i].resolve({ ts: 1n, outcome: { ok: true, json: "1" }, reads: { docs: new Set(), ranges: [] }, journal: null, shared: [{ key: p.key, ts: 1n, reads: p.reads }] });
    }
    await tick();
    runs.length = 0;
    commit(2n, [insert("messages", msg("m1", "big"))]);
    const order = runs.map((r) => `${r.task.udfPath} ${r.task.args.who}`);
    assert.equal(order.length, 8, "every list and rail runs again");
    assert.deepEqual(order.slice(0, 2).sort(), ["chat:list ann", "chat:list bo"], `filed first: ${filedFirst === page ? "page" : "newest"}`);
  }
});

test("a query of a commit that touched few, already with a worker, goes first when it runs again", async () => {
  const read = (who) => ({ docs: new Set(), ranges: who === "ann" ? [space("big"), space("duet")] : [space("big")] });
  const answer = (run, ts) => run.resolve({ ts, outcome: { ok: true, json: `${ts}` }, reads: read(run.task.args.who), journal: null });
  for (const inFlight of [true, false]) {
    const hurried = [];
    // The pool answers which of the runs hurried it did not find waiting: all of them, or none.
    const { live, runs, commit } = liveWorld(LiveQueries, FIELDS, { hurry: (tasks) => (hurried.push(...[...tasks].map((t) => t.args.who)), inFlight ? [...tasks] : []) });
    for (const who of ["ann", ...Array.from({ length: SMALL_WAVE }, (_, i) => `m${i}`)]) live.subscribe(who, "chat:rail", { who }, null, null);
    for (const run of runs) answer(run, 1n);
    await tick();
    runs.length = 0;
    commit(2n, [insert("messages", msg("w1", "big"))]);
    const wave = runs.find((r) => r.task.args.who === "ann");
    commit(3n, [insert("messages", msg("d1", "duet"))]);
    assert.deepEqual(hurried, ["ann"], "the duet's commit hurries the rail, the big space's wave does not");
    // The run sent for the big space read a snapshot before the duet's message, or (waiting) after it.
    answer(wave, inFlight ? 2n : 3n);
    await tick();
    const again = runs.filter((r) => r.task.args.who === "ann").length - 1;
    assert.equal(again, inFlight ? 1 : 0, "it runs again only if it read before the duet's message");
    assert.deepEqual(hurried, inFlight ? ["ann", "ann"] : ["ann"], "its next run goes first");
  }
});
