// A touched shared result that many live queries are built on is computed once, ahead
// of them, and its text handed to every worker, even where its value changes with every
// touch (a space's page on each message): run side by side, each worker computed it
// again. A result is only ever shown built on a version good at its own snapshot: never
// one older (touched since) nor one newer than what it read.
import { test } from "node:test";
import assert from "node:assert/strict";
import { liveWorld, loadLiveQueries, tick } from "./liveFixture.mjs";

const { LiveQueries, range: rangeOf } = await loadLiveQueries("kivo-shared-ahead-test");

const FIELDS = { by_space: ["space"], by_user: ["user"] };
const range = (index, value) => rangeOf("messages", index, value);
const pageReads = { docs: new Set(), ranges: [range("by_space", "a")] };
const ownReads = (user) => ({ docs: new Set(), ranges: [range("by_user", user)] });
const write = (doc) => ({ table: "messages", id: doc._id, before: null, after: { _creationTime: 1, ...doc } });
const KEY = JSON.stringify(["messages:page", { spaceId: "a" }]);
const computed = (ts, digest) => ({ key: KEY, ts, reads: pageReads, digest });
const taken = (ts) => ({ key: KEY, ts, reads: null });

/** `n` members whose lists are built on the page, first computed at 1 (never unchanged since). */
async function world(n) {
  const given = [];
  const forgotten = [];
  const w = liveWorld(LiveQueries, FIELDS, { forget: (keys) => forgotten.push(...keys), give: (key, ts, json) => given.push([key, ts, json]) });
  const finish = async (run, ts, user, use) => {
    run.resolve({ ts, outcome: { ok: true, json: JSON.stringify(user) }, reads: ownReads(user), journal: null, shared: [use] });
    await tick();
  };
  const names = Array.from({ length: n }, (_, i) => `m${i}`);
  const subs = [];
  for (const [i, user] of names.entries()) {
    subs.push(w.live.subscribe(user, "messages:list", { spaceId: "a" }, { tokenIdentifier: user }, null));
    await finish(w.runs.at(-1), 1n, user, i === 0 ? computed(1n, "v1") : taken(1n));
  }
  w.runs.length = 0;
  const memberRuns = () => w.runs.filter((r) => !r.task.shared);
  return { ...w, given, forgotten, finish, subs, names, memberRuns };
}

test("a page many members are built on is computed once ahead of them and handed to the workers; a few run at once", async () => {
  for (const { members, ahead } of [
    { members: 3, ahead: false },
    { members: 30, ahead: true },
  ]) {
    const w = await world(members);
    w.commit(2n, [write({ _id: "x1", space: "a" })]);
    if (!ahead) {
      assert.equal(w.memberRuns().length, members, `${members}: the members run at once`);
      assert.equal(w.runs.length, members, `${members}: nothing computed alone`);
      continue;
    }
    assert.deepEqual(
      w.runs.map((r) => r.task.shared ?? false),
      [true],
      `${members}: only the page runs at first`,
    );
    assert.equal(w.live.consistentTs(w.subs, 0n), 1n, "nobody is shown the message before the page is known");
    w.runs[0].resolve({ ts: 2n, outcome: { ok: true, json: '"page 2"' }, reads: { docs: new Set(), ranges: [] }, journal: null, shared: [computed(2n, "v2")] });
    await tick();
    assert.deepEqual(w.given, [[KEY, 2n, '"page 2"']], "its text at its snapshot goes to the workers");
    const runs = w.memberRuns();
    assert.equal(runs.length, members, "then every member runs");
    assert.ok(runs.every((r) => r.from >= 2n), "at snapshots that hold the version handed out");
    for (const [i, run] of runs.entries()) await w.finish(run, 2n, w.names[i], taken(2n));
    assert.equal(w.live.consistentTs(w.subs, 0n), 2n);
    assert.equal(w.live.stats().dropped, 0);
  }
});

test("a page touched again while its text is on its way is not handed out, and runs built on it are not shown", async () => {
  const w = await world(30);
  w.commit(2n, [write({ _id: "x1", space: "a" })]);
  w.runs[0].resolve({ ts: 2n, outcome: { ok: true, json: '"page 2"' }, reads: { docs: new Set(), ranges: [] }, journal: null, shared: [computed(2n, "v2")] });
  await tick();
  const runs = w.memberRuns();
  w.runs.length = 0;
  w.forgotten.length = 0;
  w.commit(3n, [write({ _id: "x2", space: "a" })]);
  assert.deepEqual(w.forgotten, [KEY], "the workers forget it before their next share");
  // A run that read 3 but took the version of 2: dropped, and run again.
  await w.finish(runs[0], 3n, w.names[0], taken(2n));
  assert.equal(w.live.stats().dropped, 1);
  assert.equal(w.live.consistentTs([w.subs[0]], 0n), 1n, "still shown its result of 1");
  // One that read 2 is good until 3.
  await w.finish(runs[1], 2n, w.names[1], taken(2n));
  assert.equal(w.live.consistentTs([w.subs[1]], 0n), 2n);
});

test("a run never shows a version of a shared result newer than its own snapshot", async () => {
  // Two members: their runs go at once. Ada's own read is touched at 2, and her run is
  // with a worker when the page is touched at 3 and Bo's run computes its new version.
  const w = await world(2);
  w.commit(2n, [{ table: "messages", id: "own", before: null, after: { _creationTime: 1, _id: "own", user: "m0" } }]);
  const [ada] = w.memberRuns();
  w.runs.length = 0;
  w.commit(3n, [write({ _id: "x1", space: "a" })]);
  const bo = w.memberRuns().find((r) => r.task.identity.tokenIdentifier === "m1");
  await w.finish(bo, 3n, "m1", computed(3n, "v3"));
  // Ada's run read 2 but was handed the page of 3.
  await w.finish(ada, 2n, "m0", taken(3n));
  assert.equal(w.live.stats().dropped, 1, "dropped, not shown");
  assert.equal(w.live.consistentTs([w.subs[0]], 0n), 1n);
  assert.ok(w.memberRuns().some((r) => r.task.identity.tokenIdentifier === "m0"), "and run again");
});

test("a member that must run for a touch of its own part waits for the page being computed ahead, then takes it", async () => {
  const OWN = JSON.stringify(["messages:own", { userId: "m0" }]);
  const w = await world(30);
  // m0's list is built on a part of its own as well.
  const m0 = w.subs[0];
  w.commit(2n, [{ table: "messages", id: "own0", before: null, after: { _creationTime: 1, _id: "own0", user: "m0" } }]);
  const [first] = w.memberRuns();
  w.runs.length = 0;
  first.resolve({ ts: 2n, outcome: { ok: true, json: '"m0"' }, reads: { docs: new Set(), ranges: [] }, journal: null, shared: [taken(1n), { key: OWN, ts: 2n, reads: ownReads("m0"), digest: "o2" }] });
  await tick();
  assert.equal(w.live.consistentTs([m0], 0n), 2n);
  // One commit touches the page and m0's own part.
  w.commit(3n, [write({ _id: "x1", space: "a" }), { table: "messages", id: "own1", before: null, after: { _creationTime: 1, _id: "own1", user: "m0" } }]);
  assert.deepEqual(
    w.runs.map((r) => r.task.shared ?? false),
    [true],
    "m0 waits for the page too",
  );
  w.runs[0].resolve({ ts: 3n, outcome: { ok: true, json: '"page 3"' }, reads: { docs: new Set(), ranges: [] }, journal: null, shared: [computed(3n, "v3")] });
  await tick();
  assert.deepEqual(w.given, [[KEY, 3n, '"page 3"']]);
  const runs = w.memberRuns();
  assert.equal(runs.length, 30, "then every member runs, m0 with them");
  const run0 = runs.find((r) => r.task.identity.tokenIdentifier === "m0");
  run0.resolve({ ts: 3n, outcome: { ok: true, json: '"m0 again"' }, reads: { docs: new Set(), ranges: [] }, journal: null, shared: [taken(3n), { key: OWN, ts: 3n, reads: ownReads("m0"), digest: "o3" }] });
  await tick();
  assert.equal(w.live.consistentTs([m0], 0n), 3n);
});
