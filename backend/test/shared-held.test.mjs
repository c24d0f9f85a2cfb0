// One commit often touches two shared results a live query is built on (a member's
// read mark moves their own row, which both the check of who may look and the space's
// list of members read). Both are then computed afresh; the query keeps its result
// only if both came out the same, and is shown a later snapshot only once both are
// known to be the same there.
import { test } from "node:test";
import assert from "node:assert/strict";
import { liveWorld, loadLiveQueries, tick } from "./liveFixture.mjs";

const { LiveQueries, range: rangeOf } = await loadLiveQueries("kivo-shared-held-test");

const FIELDS = { by_space: ["space"], by_user: ["user"] };
const range = (index, value) => rangeOf("spaceMembers", index, value);
const PARTS = {
  space: { key: JSON.stringify(["keys:spaceState", { spaceId: "a" }]), reads: { docs: new Set(), ranges: [range("by_space", "a")] } },
  caller: { key: JSON.stringify(["callers:inSpace", { user: "ada", spaceId: "a" }]), reads: { docs: new Set(), ranges: [range("by_user", "ada")] } },
};
const ownReads = { docs: new Set(), ranges: [range("by_user", "nobody")] };
// Ada's row: in both the space's range and her own.
const markRead = (n) => ({ table: "spaceMembers", id: `m${n}`, before: null, after: { _creationTime: 1, space: "a", user: "ada" } });
const use = (part, ts, digest) => ({ key: PARTS[part].key, ts, reads: PARTS[part].reads, digest });

/** Ada's live query built on both parts, each of which a touch at 2 left unchanged (so later touches are checked). */
async function world() {
  const hurried = [];
  const { live, runs, news, commit } = liveWorld(LiveQueries, FIELDS, { forget: () => {}, hurry: (tasks) => (hurried.push(...tasks), []) });
  const finish = async (run, ts) => {
    run.resolve({ ts, outcome: { ok: true, json: '"ada"' }, reads: ownReads, journal: null, shared: [use("space", ts, "s1"), use("caller", ts, "c1")] });
    await tick();
  };
  const ada = live.subscribe("ada", "keys:space", { spaceId: "a" }, { tokenIdentifier: "ada" }, null);
  await finish(runs[0], 1n);
  commit(2n, [markRead(2)]);
  assert.equal(runs.length, 2, "never seen unchanged yet: the query runs at once");
  await finish(runs[1], 2n);
  runs.length = 0;
  news.length = 0;
  /** Answers the check of one part, found in the runs sent. */
  const answer = async (part, ts, digest) => {
    const run = runs.find((r) => r.task.shared && r.task.udfPath === JSON.parse(PARTS[part].key)[0] && !r.answered);
    assert.ok(run, `a check of ${part} was sent`);
    run.answered = true;
    run.resolve({ ts, outcome: { ok: true, json: digest }, reads: { docs: new Set(), ranges: [] }, journal: null, shared: [use(part, ts, digest)] });
    await tick();
  };
  const reran = () => runs.some((r) => !r.task.shared);
  return { live, runs, news, commit, ada, answer, reran, hurried };
}

test("a commit touching two shared parts keeps the query's result only when both come out the same", async () => {
  for (const { order, values, rerun } of [
    { order: ["space", "caller"], values: { space: "s1", caller: "c1" }, rerun: false },
    { order: ["caller", "space"], values: { space: "s1", caller: "c1" }, rerun: false },
    { order: ["space", "caller"], values: { space: "s1", caller: "c2" }, rerun: true },
    { order: ["caller", "space"], values: { space: "s2", caller: "c1" }, rerun: true },
    { order: ["space", "caller"], values: { space: "s2", caller: "c1" }, rerun: true },
  ]) {
    const w = await world();
    const name = `${order.join(" then ")}: ${JSON.stringify(values)}`;
    w.commit(3n, [markRead(3)]);
    assert.equal(w.runs.length, 2, `${name}: both parts computed, the query held`);
    assert.equal(w.reran(), false, name);
    const [first, second] = order;
    await w.answer(first, 3n, values[first]);
    if (values[first] === (first === "space" ? "s1" : "c1")) {
      assert.equal(w.reran(), false, `${name}: one part the same, the other not known yet`);
      assert.equal(w.live.consistentTs([w.ada], 0n), null, `${name}: not shown at 3, nor taken back to before its snapshot`);
    }
    await w.answer(second, 3n, values[second]);
    assert.equal(w.reran(), rerun, name);
    const shown = w.live.consistentTs([w.ada], 0n);
    // Running again: never shown at 3 with the old result (2, or nothing until the run ends).
    if (rerun) assert.ok(shown === null || shown === 2n, `${name}: shown at ${shown}`);
    else assert.equal(shown, 3n, name);
  }
});

test("a part found the same past the other's touch is not shown before the other is known", async () => {
  const w = await world();
  w.commit(3n, [markRead(3)]);
  // The space's part is checked at 5, after another touch of only Ada's row at 4.
  w.commit(4n, [{ ...markRead(4), after: { _creationTime: 1, space: "b", user: "ada" } }]);
  w.commit(5n, [{ table: "other", id: "x", before: null, after: { _creationTime: 1 } }]);
  await w.answer("space", 5n, "s1");
  assert.equal(w.live.consistentTs([w.ada], 0n), null, "the caller's part, touched at 3, is not known yet");
  await w.answer("caller", 3n, "c1");
  // Found the same at 3, and touched again at 4: computed again in turn.
  assert.equal(w.reran(), false);
  assert.equal(w.live.consistentTs([w.ada], 0n), null, "good from 5 (the space's part) but the caller's part is open from 4");
  await w.answer("caller", 5n, "c1");
  assert.equal(w.reran(), false);
  assert.equal(w.live.consistentTs([w.ada], 0n), 5n);
  assert.ok(w.news.includes("ada"));
});

test("the checks of touched shared parts go before the runs waiting for a worker", async () => {
  const w = await world();
  w.hurried.length = 0;
  w.commit(3n, [markRead(3)]);
  const checks = w.runs.filter((r) => r.task.shared).map((r) => r.task);
  assert.equal(checks.length, 2);
  assert.deepEqual(new Set(w.hurried), new Set(checks), "every query held waits for them");
});

test("a part's list of the queries held for it follows every way out of the hold", async () => {
  /** Every query a part lists as held for it is a dependent that counts itself held for it, and the other way round. */
  const inStep = (records, name) => {
    for (const record of records) {
      const held = [...record.dependents].filter((sub) => sub.held.has(record));
      assert.deepEqual([...record.holding], held, `${name}: ${record.key}`);
    }
  };
  const ownWrite = (ts) => ({ table: "spaceMembers", id: `o${ts}`, before: null, after: { _creationTime: 1, space: "z", user: "nobody" } });
  const cases = [
    ["both found the same", async (w) => (await w.answer("space", 3n, "s1"), await w.answer("caller", 3n, "c1"))],
    ["one changed", async (w) => (await w.answer("space", 3n, "s2"), await w.answer("caller", 3n, "c1"))],
    ["touched by a read of its own meanwhile", async (w) => w.commit(4n, [ownWrite(4)])],
    ["let go of while held", async (w) => w.live.release("ada", w.ada)],
  ];
  for (const [name, leave] of cases) {
    const w = await world();
    w.commit(3n, [markRead(3)]);
    const records = [...w.live.shared.values()];
    assert.equal(records.length, 2, name);
    for (const record of records) assert.deepEqual([...record.holding], [w.ada], `${name}: held for both parts`);
    await leave(w);
    inStep(records, name);
    for (const record of records) assert.equal(record.holding.size, 0, `${name}: held for neither part after`);
  }
});
