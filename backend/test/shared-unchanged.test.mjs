// A commit touching a shared nested result that has come out unchanged before computes
// it once at the new snapshot: when its value is unchanged, the live queries built on
// it keep their results (no run); when it changed, or something else they read was
// touched too, they run again. One that keeps changing is not checked: they run at
// once. Commits landing while a result moves between the two ways never show a member
// a result that is not the one of the snapshot it is shown at.
import { test } from "node:test";
import assert from "node:assert/strict";
import { liveWorld, loadLiveQueries, tick } from "./liveFixture.mjs";

const { LiveQueries, range: rangeOf } = await loadLiveQueries("kivo-shared-unchanged-test");

const FIELDS = { by_space: ["space"], by_user: ["user"] };
const range = (index, value) => rangeOf("presence", index, value);
const sharedReads = { docs: new Set(), ranges: [range("by_space", "a")] };
const ownReads = (user) => ({ docs: new Set(), ranges: [range("by_user", user)] });
const write = (doc) => ({ table: "presence", id: doc._id, before: null, after: { _creationTime: 1, ...doc } });
const KEY = JSON.stringify(["spaces:presence", { spaceId: "a" }]);

/**
 * Two members whose live queries are built on one shared result of value "v1", which a
 * touch at 2 left unchanged (so later touches are checked).
 */
async function world() {
  const { live, runs, news, commit } = liveWorld(LiveQueries, FIELDS, { forget: () => {} });
  const shared = (ts, digest) => ({ key: KEY, ts, reads: sharedReads, digest });
  const finish = async (run, ts, user, use) => {
    run.resolve({ ts, outcome: { ok: true, json: JSON.stringify(user) }, reads: ownReads(user), journal: null, shared: [use] });
    await tick();
  };
  /** Answers the run that computes the shared result afresh. */
  const answerCheck = async (run, ts, digest) => {
    assert.equal(run.task.shared, true);
    assert.deepEqual([run.task.udfPath, run.task.args], JSON.parse(KEY));
    run.resolve({ ts, outcome: { ok: true, json: digest }, reads: { docs: new Set(), ranges: [] }, journal: null, shared: [shared(ts, digest)] });
    await tick();
  };
  const member = (user) => live.subscribe(user, "messages:list", { spaceId: "a" }, { tokenIdentifier: user }, null);
  const ada = member("ada");
  await finish(runs[0], 1n, "ada", shared(1n, "v1"));
  const bo = member("bo");
  await finish(runs[1], 1n, "bo", { key: KEY, ts: 1n, reads: null });
  commit(2n, [write({ _id: "p0", space: "a" })]);
  await finish(runs[2], 2n, "ada", shared(2n, "v1"));
  await finish(runs[3], 2n, "bo", { key: KEY, ts: 2n, reads: null });
  runs.length = 0;
  news.length = 0;
  const ranFor = () => runs.filter((r) => !r.task.shared).map((r) => r.task.identity.tokenIdentifier).sort();
  return { live, runs, news, commit, finish, answerCheck, ada, bo, ranFor, shared };
}

test("a touched shared result is computed once; its dependents run again only if its value changed", async () => {
  for (const { value, reruns } of [
    { value: "v1", reruns: [] },
    { value: "v2", reruns: ["ada", "bo"] },
  ]) {
    const w = await world();
    w.commit(3n, [write({ _id: "p1", space: "a" })]);
    assert.equal(w.runs.length, 1, "only the shared result runs at first");
    assert.equal(w.live.consistentTs([w.ada, w.bo], 0n), 2n, "nobody is shown the commit before its value is known");
    await w.answerCheck(w.runs[0], 3n, value);
    assert.deepEqual(w.ranFor(), reruns, `value ${value}`);
    if (reruns.length === 0) {
      assert.equal(w.live.consistentTs([w.ada, w.bo], 0n), 3n, "the kept results are good at the commit");
      assert.deepEqual(w.news.sort(), ["ada", "bo"], "each is told its result is good again");
      assert.equal(w.live.stats().unchanged, 1);
    } else {
      assert.equal(w.live.consistentTs([w.ada, w.bo], 0n), 2n);
    }
  }
});

test("a dependent whose own reads the same commit touched runs again even though the shared value is unchanged", async () => {
  const w = await world();
  w.commit(3n, [write({ _id: "p1", space: "a" }), write({ _id: "x1", user: "bo" })]);
  assert.deepEqual(w.ranFor(), ["bo"]);
  await w.answerCheck(w.runs.find((r) => r.task.shared), 3n, "v1");
  assert.deepEqual(w.ranFor(), ["bo"], "ada keeps her result");
  assert.equal(w.live.consistentTs([w.ada], 0n), 3n);
  assert.equal(w.live.consistentTs([w.bo], 0n), 2n, "bo waits for his own run");
});

test("a touch during the check is checked in turn: shown in timestamp order, never past what is known", async () => {
  for (const { second, reruns, shownAt } of [
    { second: "v1", reruns: [], shownAt: 4n },
    { second: "v3", reruns: ["ada", "bo"], shownAt: 3n },
  ]) {
    const w = await world();
    w.commit(3n, [write({ _id: "p1", space: "a" })]);
    // Another beat lands before the check's answer, and after the snapshot it read.
    w.commit(4n, [write({ _id: "p2", space: "a" })]);
    await w.answerCheck(w.runs[0], 3n, "v1");
    assert.deepEqual(w.ranFor(), [], "the same value at 3: nobody runs yet");
    assert.equal(w.live.consistentTs([w.ada, w.bo], 0n), 3n, "good at 3, not yet at 4");
    assert.equal(w.runs.length, 2, "the value at 4 is computed in turn");
    await w.answerCheck(w.runs[1], 4n, second);
    assert.deepEqual(w.ranFor(), reruns, `value ${second} at 4`);
    assert.equal(w.live.consistentTs([w.ada, w.bo], 0n), shownAt);
  }
});

test("a check that failed, or whose shared result was filed anew meanwhile, re-runs the held dependents", async () => {
  const w = await world();
  w.commit(3n, [write({ _id: "p1", space: "a" })]);
  assert.deepEqual(w.ranFor(), [], "held for the check");
  w.runs[0].resolve({ ts: 3n, outcome: { ok: false, message: "worker stopped" }, reads: null, journal: null });
  await tick();
  assert.deepEqual(w.ranFor(), ["ada", "bo"]);
});

test("a result that keeps changing is no longer checked: its dependents run at once, until it comes out unchanged again", async () => {
  const w = await world();
  let ts = 2n;
  const touch = () => w.commit(++ts, [write({ _id: `p${ts}`, space: "a" })]);
  /** Runs the members sent by a touch, ada computing the shared result with `value`. */
  const runMembers = async (value) => {
    const ada = w.runs.find((r) => !r.task.shared && r.task.identity.tokenIdentifier === "ada");
    const bo = w.runs.find((r) => !r.task.shared && r.task.identity.tokenIdentifier === "bo");
    w.runs.length = 0;
    await w.finish(ada, ts, "ada", w.shared(ts, value));
    await w.finish(bo, ts, "bo", { key: KEY, ts, reads: null });
    assert.equal(w.live.consistentTs([w.ada, w.bo], 0n), ts);
  };
  let checks = 0;
  for (let i = 0; i < 8; i++) {
    touch();
    assert.equal(w.runs.length, 1, `touch ${i} is checked: one changed value in a row is not enough to stop`);
    await w.answerCheck(w.runs[0], ts, `v${ts}`);
    assert.equal(w.live.stats().checks, ++checks);
    await runMembers(`v${ts}`);
  }
  // Eight changed values in a row: the next touch sends the members straight away.
  touch();
  assert.deepEqual(w.ranFor(), ["ada", "bo"]);
  assert.equal(w.live.stats().checks, checks, "no check");
  assert.equal(w.live.consistentTs([w.ada, w.bo], 0n), ts - 1n, "nobody is shown the commit before the runs");
  // Ada's run finds the value the same: the next touch is checked again, and keeps their results.
  await runMembers(`v${ts - 1n}`);
  touch();
  assert.equal(w.runs.length, 1);
  assert.equal(w.runs[0].task.shared, true);
  await w.answerCheck(w.runs[0], ts, `v${ts - 2n}`);
  assert.deepEqual(w.ranFor(), []);
  assert.equal(w.live.consistentTs([w.ada, w.bo], 0n), ts);
});

test("a shared result never seen unchanged is not checked: its dependents run at once", async () => {
  const { live, runs, commit } = liveWorld(LiveQueries, FIELDS, { forget: () => {} });
  const sub = live.subscribe("ada", "messages:list", { spaceId: "a" }, { tokenIdentifier: "ada" }, null);
  runs[0].resolve({ ts: 1n, outcome: { ok: true, json: "1" }, reads: ownReads("ada"), journal: null, shared: [{ key: KEY, ts: 1n, reads: sharedReads, digest: "v1" }] });
  await tick();
  commit(2n, [write({ _id: "p1", space: "a" })]);
  assert.deepEqual(runs.slice(1).map((r) => [r.task.shared ?? false, r.task.udfPath]), [[false, "messages:list"]]);
  assert.equal(live.stats().checks, 0);
  assert.equal(live.consistentTs([sub], 0n), 1n);
});

const USERS = ["ada", "bo", "cy"];

/** A small seeded generator: the same seed, the same interleaving. */
function random(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = Math.imul(s ^ (s >>> 15), 1 | s);
    t ^= t + Math.imul(t ^ (t >>> 7), 61 | t);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

async function scenario(seed) {
  const rnd = random(seed);
  const { live, runs, commit } = liveWorld(LiveQueries, FIELDS, { forget: () => {} });
  // The shared value changes at these commits; other touches leave it as it was.
  const changes = [];
  const valueAt = (ts) => changes.filter((c) => c <= ts).length;
  const text = (user, ts) => JSON.stringify(`${user}:${valueAt(ts)}`);
  let latest = 1n;
  const answer = async (run) => {
    runs.splice(runs.indexOf(run), 1);
    // A worker reads at the run's commit or any later one.
    const ts = run.from + BigInt(Math.floor(rnd() * Number(latest - run.from + 1n)));
    const use = { key: KEY, ts, reads: sharedReads, digest: `v${valueAt(ts)}` };
    if (run.task.shared) run.resolve({ ts, outcome: { ok: true, json: use.digest }, reads: { docs: new Set(), ranges: [] }, journal: null, shared: [use] });
    else {
      const user = run.task.identity.tokenIdentifier;
      run.resolve({ ts, outcome: { ok: true, json: text(user, ts) }, reads: ownReads(user), journal: null, shared: [use] });
    }
    await tick();
  };
  const subs = USERS.map((user) => live.subscribe(user, "messages:list", { spaceId: "a" }, { tokenIdentifier: user }, null));
  /** Whatever a member is shown is good over the whole span it is shown for. */
  const checkShown = () => {
    for (const [i, sub] of subs.entries()) {
      const hi = live.consistentTs([sub], 0n);
      if (hi === null) continue;
      assert.equal(sub.resultText.parts.join(""), text(USERS[i], sub.ts), `seed ${seed}: ${USERS[i]} at its snapshot ${sub.ts}`);
      assert.equal(sub.resultText.parts.join(""), text(USERS[i], hi), `seed ${seed}: ${USERS[i]} shown up to ${hi}`);
    }
  };
  let straight = 0;
  for (let step = 0; step < 400; step++) {
    // Phases where the value changes with nearly every touch, and phases where it hardly does.
    const changing = Math.floor(step / 60) % 2 === 0;
    if (rnd() < 0.3) {
      latest++;
      const writes = [];
      const r = rnd();
      if (r < 0.8) {
        writes.push(write({ _id: `p${latest}`, space: "a" }));
        if (rnd() < (changing ? 0.9 : 0.1)) changes.push(latest);
      }
      if (r > 0.6) writes.push(write({ _id: `x${latest}`, user: USERS[Math.floor(rnd() * USERS.length)] }));
      const before = runs.length;
      commit(latest, writes);
      if (runs.slice(before).some((run) => !run.task.shared) && !runs.slice(before).some((run) => run.task.shared)) straight++;
    } else if (runs.length) await answer(runs[Math.floor(rnd() * runs.length)]);
    checkShown();
  }
  for (let i = 0; runs.length && i < 1000; i++) await answer(runs[0]);
  assert.equal(runs.length, 0, `seed ${seed}: the runs come to an end`);
  for (const [i, sub] of subs.entries()) {
    assert.equal(live.consistentTs([sub], 0n), latest, `seed ${seed}: ${USERS[i]} reaches the latest commit`);
    assert.equal(sub.resultText.parts.join(""), text(USERS[i], latest));
  }
  return { checks: live.stats().checks, unchanged: live.stats().unchanged, straight };
}

test("switching between checking a shared result first and running its dependents at once stays consistent under concurrent commits", async () => {
  const totals = { checks: 0, unchanged: 0, straight: 0 };
  for (const seed of [1, 2, 3, 4, 5, 6]) {
    const r = await scenario(seed);
    for (const k of Object.keys(totals)) totals[k] += r[k];
  }
  // Both ways were taken, many times over.
  assert.ok(totals.checks > 20, `checks ${totals.checks}`);
  assert.ok(totals.unchanged > 10, `unchanged ${totals.unchanged}`);
  assert.ok(totals.straight > 20, `sent at once ${totals.straight}`);
});

test("a dependent's run that computes a part afresh while its check is out keeps those held where the value is the same", async () => {
  for (const { value, boRuns } of [
    { value: "v1", boRuns: 0 },
    { value: "v2", boRuns: 1 },
  ]) {
    const w = await world();
    w.commit(3n, [write({ _id: "p1", space: "a" })]);
    const check = w.runs[0];
    // Ada's own row moves: she runs, and computes the part at 4 before the check is answered.
    w.commit(4n, [write({ _id: "x1", user: "ada" })]);
    const adaRun = w.runs.find((r) => !r.task.shared);
    await w.finish(adaRun, 4n, "ada", w.shared(4n, value));
    await w.answerCheck(check, 3n, "v1");
    const bo = w.runs.filter((r) => !r.task.shared && r.task.identity.tokenIdentifier === "bo").length;
    assert.equal(bo, boRuns, `value ${value}`);
    if (boRuns === 0) assert.equal(w.live.consistentTs([w.ada, w.bo], 0n), 4n, "Bo's result is good where Ada's run found the part the same");
  }
});

test("a run that ends stale only for a part being checked waits for the check rather than running again", async () => {
  for (const { value, reruns } of [
    { value: "v1", reruns: [] },
    { value: "v2", reruns: ["ada", "bo"] },
  ]) {
    const w = await world();
    w.commit(3n, [write({ _id: "x1", user: "ada" })]);
    const adaRun = w.runs[0];
    // The heartbeat lands while Ada's run, at 3, is out.
    w.commit(4n, [write({ _id: "p1", space: "a" })]);
    const check = w.runs.find((r) => r.task.shared);
    await w.finish(adaRun, 3n, "ada", { key: KEY, ts: 2n, reads: null });
    w.runs.splice(0, w.runs.length, check);
    assert.deepEqual(w.ranFor(), [], "Ada waits for the check");
    await w.answerCheck(check, 4n, value);
    assert.deepEqual(w.ranFor(), reruns, `value ${value}`);
    // Changed: shown no later than before the heartbeat until they have run.
    assert.equal(w.live.consistentTs([w.ada, w.bo], 0n), reruns.length ? 3n : 4n);
  }
});
