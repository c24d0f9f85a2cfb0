// A worker leaves out the list of shared parts a run used when the pool's thread holds
// the same list (named by its key): the live query must stay built on exactly the parts
// its last run used, whether the list came back in full or was left out.
import { test } from "node:test";
import assert from "node:assert/strict";
import { liveWorld, loadLiveQueries, tick } from "./liveFixture.mjs";

const { LiveQueries, range: rangeOf } = await loadLiveQueries("kivo-shared-uses-test");

const FIELDS = { by_space: ["space"], by_user: ["user"] };
const range = (index, value) => rangeOf("messages", index, value);
const partKey = (space) => JSON.stringify(["messages:page", { spaceId: space }]);
const insert = (doc) => ({ table: "messages", id: doc._id, before: null, after: { _creationTime: 1, ...doc } });
let ids = 0;
const into = (space) => [insert({ _id: `m${++ids}`, space })];

function world() {
  const forgotten = [];
  const w = liveWorld(LiveQueries, FIELDS, { forget: (keys) => forgotten.push(...keys) });
  const rail = w.live.subscribe("alice", "spaces:mine", {}, { tokenIdentifier: "alice" }, null);
  /** Answers the latest run: `parts` computed at their version (`computed`, or a part's own third item) or taken as kept, listed or left out. */
  const answer = async (ts, { parts = [], computed = false, usesKey, leftOut = false }) => {
    const run = w.runs.at(-1);
    const shared = parts.map(([space, at, own]) => ({ key: partKey(space), ts: at, reads: computed || own ? { docs: new Set(), ranges: [range("by_space", space)] } : null }));
    run.resolve({ ts, outcome: { ok: true, json: String(ts) }, reads: { docs: new Set(), ranges: [range("by_user", "alice")] }, readsKey: "own", journal: null, ...(leftOut ? {} : { shared }), usesKey });
    await tick();
    return run;
  };
  return { ...w, rail, forgotten, answer };
}

test("a run that leaves out an unchanged list stays built on the parts its last run listed", async () => {
  const w = world();
  await w.answer(1n, { parts: [["a", 1n]], computed: true, usesKey: "K1" });
  w.commit(2n, [insert({ _id: "o1", user: "alice" })]);
  assert.equal(w.runs.length, 2);
  assert.equal(w.runs[1].knownUses, "K1", "the run is sent with the key of the list held for it");
  await w.answer(2n, { usesKey: "K1", leftOut: true });
  assert.equal(w.live.consistentTs([w.rail], 0n), 2n, "the result is shown");
  w.commit(3n, into("a"));
  assert.equal(w.runs.length, 3, "a touch of the part re-runs it");
  assert.equal(w.runs[2].knownUses, "K1");
});

test("a run whose parts changed is re-run by a touch of the new part, not of the dropped one", async () => {
  const w = world();
  await w.answer(1n, { parts: [["a", 1n]], computed: true, usesKey: "K1" });
  w.commit(2n, [insert({ _id: "o1", user: "alice" })]);
  // Alice's rail now lists space b instead of a.
  await w.answer(2n, { parts: [["b", 2n]], computed: true, usesKey: "K2" });
  assert.deepEqual(w.forgotten, [partKey("a")], "the part nobody uses any more is dropped");
  w.commit(3n, into("a"));
  assert.equal(w.runs.length, 2, "the dropped part no longer re-runs it");
  w.commit(4n, into("b"));
  assert.equal(w.runs.length, 3, "the new part does");
  assert.equal(w.runs[2].knownUses, "K2");
  // Left out again: still built on b alone.
  await w.answer(4n, { parts: [["b", 4n]], computed: true, usesKey: "K3" });
  w.commit(5n, [insert({ _id: "o2", user: "alice" })]);
  await w.answer(5n, { usesKey: "K3", leftOut: true });
  w.commit(6n, into("a"));
  assert.equal(w.runs.length, 4);
  w.commit(7n, into("b"));
  assert.equal(w.runs.length, 5);
});

test("a list left out under a key that is not the one held, or with no key, is never taken for the held one", async () => {
  const w = world();
  await w.answer(1n, { parts: [["a", 1n]], computed: true, usesKey: "K1" });
  w.commit(2n, [insert({ _id: "o1", user: "alice" })]);
  await w.answer(2n, { usesKey: "OTHER", leftOut: true });
  assert.equal(w.live.consistentTs([w.rail], 2n), null, "that result is not shown");
  assert.equal(w.runs.length, 3, "it runs again");
  assert.equal(w.runs[2].knownUses, null, "asking for the list in full");
  await w.answer(2n, { leftOut: true });
  assert.equal(w.live.consistentTs([w.rail], 0n), 2n, "no key and no list: no parts used");
  w.commit(3n, into("a"));
  assert.equal(w.runs.length, 3, "so a touch of the old part does not re-run it");
});

// The parts of a list are looked up by their place in the last list where the key there
// is the same: a list in another order, a part gone stale meanwhile, or a key that left
// and came back must still each be checked against their own record.
for (const c of [
  { name: "the same order", second: [["a", 2n], ["b", 1n]] },
  { name: "another order", second: [["b", 1n], ["a", 2n]] },
]) {
  test(`parts listed again in ${c.name} keep re-running the query when touched`, async () => {
    const w = world();
    await w.answer(1n, { parts: [["a", 1n], ["b", 1n]], computed: true, usesKey: "K1" });
    w.commit(2n, into("a"));
    assert.equal(w.runs.length, 2);
    await w.answer(2n, { parts: [["a", 2n, true], ["b", 1n]], usesKey: "KA" });
    w.commit(3n, [insert({ _id: "o1", user: "alice" })]);
    await w.answer(3n, { parts: c.second, usesKey: "K2" });
    assert.equal(w.live.consistentTs([w.rail], 0n), 3n, "the result is shown");
    assert.deepEqual(w.forgotten, [partKey("a")], "only the touched part was forgotten: none in use is dropped");
    w.commit(4n, into("a"));
    assert.equal(w.runs.length, 4, "a touch of a re-runs it");
    await w.answer(4n, { parts: c.second.map(([s]) => (s === "a" ? ["a", 4n, true] : ["b", 1n])), usesKey: "K3" });
    w.commit(5n, into("b"));
    assert.equal(w.runs.length, 5, "a touch of b re-runs it");
  });
}

test("a part found at its old place but gone stale since is never shown", async () => {
  const w = world();
  await w.answer(1n, { parts: [["a", 1n]], computed: true, usesKey: "K1" });
  w.commit(2n, into("a"));
  // A worker that missed the news hands the version the commit made stale.
  await w.answer(2n, { parts: [["a", 1n]], usesKey: "K1b" });
  assert.equal(w.live.consistentTs([w.rail], 2n), null, "the result is not shown");
  assert.equal(w.runs.length, 3, "it runs again");
  assert.equal(w.runs[2].knownUses, null, "asking for the list in full");
  await w.answer(2n, { parts: [["a", 2n]], computed: true, usesKey: "K2" });
  assert.equal(w.live.consistentTs([w.rail], 0n), 2n);
});

test("a part that left the list and comes back at the same place is taken only at a version a record vouches for", async () => {
  const w = world();
  await w.answer(1n, { parts: [["a", 1n]], computed: true, usesKey: "K1" });
  w.commit(2n, [insert({ _id: "o1", user: "alice" })]);
  await w.answer(2n, { parts: [["b", 2n]], computed: true, usesKey: "K2" });
  assert.deepEqual(w.forgotten, [partKey("a")]);
  w.commit(3n, [insert({ _id: "o2", user: "alice" })]);
  // The worker still kept a's old version: no record vouches for it any more.
  await w.answer(3n, { parts: [["a", 1n]], usesKey: "K3" });
  assert.equal(w.live.consistentTs([w.rail], 3n), null, "the result is not shown");
  assert.ok(w.forgotten.length > 1 && w.forgotten.slice(1).every((k) => k === partKey("a")), "the workers are told again to forget it");
  await w.answer(3n, { parts: [["a", 3n]], computed: true, usesKey: "K4" });
  assert.equal(w.live.consistentTs([w.rail], 0n), 3n);
  w.commit(4n, into("b"));
  assert.equal(w.runs.length, 4, "b, no longer used, re-runs nothing");
  w.commit(5n, into("a"));
  assert.equal(w.runs.length, 5, "a does");
});

test("a run that used no parts, then one that takes a part kept for another query, is shown", async () => {
  const w = world();
  const bob = w.live.subscribe("bob", "spaces:mine", {}, { tokenIdentifier: "bob" }, null);
  await w.answer(1n, { parts: [["a", 1n]], computed: true, usesKey: "KB" });
  assert.equal(w.live.consistentTs([bob], 0n), 1n);
  w.runs.at(-2).resolve({ ts: 1n, outcome: { ok: true, json: "1" }, reads: { docs: new Set(), ranges: [range("by_user", "alice")] }, readsKey: "own", journal: null, shared: [{ key: partKey("a"), ts: 1n, reads: null }], usesKey: "K1" });
  await tick();
  w.commit(2n, [insert({ _id: "o1", user: "alice" })]);
  await w.answer(2n, { leftOut: true });
  assert.equal(w.live.consistentTs([w.rail], 2n), 2n, "no parts this time");
  w.commit(3n, [insert({ _id: "o2", user: "alice" })]);
  await w.answer(3n, { parts: [["a", 1n]], usesKey: "K3" });
  assert.equal(w.live.consistentTs([w.rail], 3n), 3n, "a, still kept for bob at that version, is taken");
  w.commit(4n, into("a"));
  assert.equal(w.runs.length, 6, "a touch of a re-runs both");
});
