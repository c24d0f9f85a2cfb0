// A nested query result shared between live queries: a result built on a version of
// it is shown only where that version is good at the result's own snapshot; one
// untouched is reused across snapshots; a commit touching it re-runs every live query
// built on it, and the workers are told to forget it.
import { test } from "node:test";
import assert from "node:assert/strict";
import { liveWorld, loadLiveQueries, tick } from "./liveFixture.mjs";

const { LiveQueries, range: rangeOf } = await loadLiveQueries("kivo-shared-results-test");

const FIELDS = { by_space: ["space"], by_user: ["user"] };
const range = (index, value) => rangeOf("messages", index, value);
const pageReads = { docs: new Set(), ranges: [range("by_space", "a")] };
const ownReads = (user) => ({ docs: new Set(), ranges: [range("by_user", user)] });
const insert = (doc) => ({ table: "messages", id: doc._id, before: null, after: { _creationTime: 1, ...doc } });
const KEY = JSON.stringify(["messages:page", { spaceId: "a" }]);

function world() {
  const forgotten = [];
  const { live, runs, news, commit } = liveWorld(LiveQueries, FIELDS, { forget: (keys) => forgotten.push(...keys) });
  /** Finishes a member's run at `ts`: the page computed by it (`computedAt`) or taken from a worker's keeping (`keptFrom`). */
  const finish = async (run, ts, user, { computedAt, keptFrom }) => {
    const shared = computedAt !== undefined ? { key: KEY, ts: computedAt, reads: pageReads } : { key: KEY, ts: keptFrom, reads: null };
    run.resolve({ ts, outcome: { ok: true, json: JSON.stringify(user) }, reads: ownReads(user), journal: null, shared: [shared] });
    await tick();
  };
  const member = (user) => live.subscribe(user, "messages:list", { spaceId: "a" }, { tokenIdentifier: user }, null);
  return { live, runs, news, forgotten, commit, finish, member };
}

test("a page touched between its computation and a member's snapshot is never shown: the member runs again", async () => {
  const w = world();
  const alice = w.member("alice");
  await w.finish(w.runs[0], 1n, "alice", { computedAt: 1n });
  const bob = w.member("bob");
  w.commit(2n, [insert({ _id: "m1", space: "a" })]);
  assert.deepEqual(w.forgotten, [KEY], "the workers are told to forget the stale page");
  assert.equal(w.runs.length, 3, "alice runs again as well");
  // Bob's worker had not heard yet: it handed him the page of snapshot 1 at snapshot 2.
  await w.finish(w.runs[1], 2n, "bob", { keptFrom: 1n });
  assert.deepEqual(w.news, ["alice"], "bob is told nothing");
  assert.equal(w.live.consistentTs([bob], 0n), null);
  assert.equal(w.runs.length, 4, "bob runs again");
  await w.finish(w.runs[3], 2n, "bob", { computedAt: 2n });
  assert.equal(w.live.consistentTs([bob], 0n), 2n);
  assert.equal(w.live.consistentTs([alice], 0n), 1n, "alice's old result stays good only before the commit");
});

test("an untouched page is reused across snapshots, and a commit into the space re-runs every member built on it", async () => {
  const w = world();
  const alice = w.member("alice");
  await w.finish(w.runs[0], 1n, "alice", { computedAt: 1n });
  // Bob's own rows change; the page does not.
  w.commit(2n, [insert({ _id: "x1", user: "bob" })]);
  const bob = w.member("bob");
  await w.finish(w.runs[1], 2n, "bob", { keptFrom: 1n });
  assert.equal(w.live.consistentTs([alice, bob], 0n), 2n);
  assert.equal(w.live.stats().sharedResults, 1);
  w.commit(3n, [insert({ _id: "m1", space: "a" })]);
  assert.deepEqual(
    w.runs.slice(2).map((r) => r.task.identity.tokenIdentifier),
    ["alice", "bob"],
  );
  assert.equal(w.live.consistentTs([alice, bob], 0n), 2n);
});

test("a page kept since before a commit into the space, but reported at an older snapshot, is good up to that commit", async () => {
  const w = world();
  w.member("alice");
  await w.finish(w.runs[0], 1n, "alice", { computedAt: 1n });
  const bob = w.member("bob");
  w.commit(3n, [insert({ _id: "m1", space: "a" })]);
  // Bob read snapshot 2, before the commit: the page he was given is good there.
  await w.finish(w.runs[1], 2n, "bob", { keptFrom: 1n });
  assert.equal(w.live.consistentTs([bob], 0n), 2n);
  assert.equal(w.runs.length, 4, "both run again for the commit");
});

test("the page's reads are filed once for every member, and dropped with the last of them", async () => {
  const w = world();
  const members = ["a1", "a2", "a3"].map((u) => w.member(u));
  await w.finish(w.runs[0], 1n, "a1", { computedAt: 1n });
  await w.finish(w.runs[1], 1n, "a2", { keptFrom: 1n });
  await w.finish(w.runs[2], 1n, "a3", { keptFrom: 1n });
  // One page range plus each member's own range.
  assert.equal(w.live.stats().watchedRanges, 4);
  for (const [i, sub] of members.entries()) w.live.release(["a1", "a2", "a3"][i], sub);
  assert.deepEqual(w.live.stats().sharedResults, 0);
  assert.equal(w.live.stats().watchedRanges, 0);
  assert.deepEqual(w.forgotten, [KEY], "the workers forget it too");
});

test("a version no record vouches for (kept by a worker after the record was dropped) is never shown", async () => {
  const w = world();
  const alice = w.member("alice");
  await w.finish(w.runs[0], 1n, "alice", { computedAt: 1n });
  w.live.release("alice", alice);
  const bob = w.member("bob");
  await w.finish(w.runs[1], 1n, "bob", { keptFrom: 1n });
  assert.equal(w.live.consistentTs([bob], 0n), null);
  assert.equal(w.runs.length, 3, "bob runs again, and computes the page afresh");
});

test("a version computed by a run that was dropped unheard is forgotten by the workers, not handed out again and again", async () => {
  const w = world();
  const alice = w.member("alice");
  await w.finish(w.runs[0], 1n, "alice", { computedAt: 1n });
  const bob = w.member("bob");
  await w.finish(w.runs[1], 1n, "bob", { keptFrom: 1n });
  w.commit(2n, [insert({ _id: "m1", space: "a" })]);
  assert.deepEqual(w.forgotten, [KEY]);
  const [aliceAgain, bobAgain] = w.runs.slice(2);
  // Alice leaves while her worker computes the page at 2; her result is dropped, the worker keeps the page.
  w.live.release("alice", alice);
  await w.finish(aliceAgain, 2n, "alice", { computedAt: 2n });
  // Bob's run is handed that kept page, which no record here vouches for.
  await w.finish(bobAgain, 2n, "bob", { keptFrom: 2n });
  assert.equal(w.live.consistentTs([bob], 2n), null, "bob is not shown it");
  assert.deepEqual(w.forgotten, [KEY, KEY], "the workers are told to forget it before bob runs again");
  assert.equal(w.runs.length, 5);
  await w.finish(w.runs[4], 2n, "bob", { computedAt: 2n });
  assert.equal(w.live.consistentTs([bob], 2n), 2n);
});

test("a page touched again while a worker computes it afresh is forgotten by the workers again", async () => {
  const w = world();
  const alice = w.member("alice");
  await w.finish(w.runs[0], 1n, "alice", { computedAt: 1n });
  w.commit(2n, [insert({ _id: "m1", space: "a" })]);
  assert.deepEqual(w.forgotten, [KEY]);
  // Alice's run computes the page at 2; before her result is heard of, another message comes.
  w.commit(3n, [insert({ _id: "m2", space: "a" })]);
  assert.deepEqual(w.forgotten, [KEY, KEY], "a worker that kept the page of snapshot 2 must not hand it to runs at 3");
  await w.finish(w.runs[1], 2n, "alice", { computedAt: 2n });
  assert.equal(w.live.consistentTs([alice], 0n), 2n, "alice's result is good before the second message");
  assert.equal(w.runs.length, 3, "and she runs again for it");
});

test("a page computed again by a second worker while the first version is still good is counted as computed again", async () => {
  const w = world();
  w.member("alice");
  w.member("bob");
  await w.finish(w.runs[0], 1n, "alice", { computedAt: 1n });
  assert.deepEqual(w.live.stats().computedAgain, { wide: 0, narrow: 0 }, "the first computation is not");
  // Bob's run was with another worker: it computed the same version again.
  await w.finish(w.runs[1], 1n, "bob", { computedAt: 1n });
  assert.deepEqual(w.live.stats().computedAgain, { wide: 0, narrow: 1 });
  // After a touch, the first to come back is a new version, not one computed again.
  w.commit(2n, [insert({ _id: "m1", space: "a" })]);
  await w.finish(w.runs[2], 2n, "alice", { computedAt: 2n });
  assert.deepEqual(w.live.stats().computedAgain, { wide: 0, narrow: 1 });
});
