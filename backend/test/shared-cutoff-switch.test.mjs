// Commits land while shared results are checked, while dependents run, and while a
// result moves between being checked first and sending its dependents at once: every
// result shown is the one of the snapshot it is shown at, and nothing is missed.
import { test } from "node:test";
import assert from "node:assert/strict";
import { liveWorld, loadLiveQueries, tick } from "./liveFixture.mjs";

const { LiveQueries, range: rangeOf } = await loadLiveQueries("kivo-shared-cutoff-switch-test");

const FIELDS = { by_space: ["space"], by_user: ["user"] };
const range = (index, value) => rangeOf("presence", index, value);
const sharedReads = { docs: new Set(), ranges: [range("by_space", "a")] };
const ownReads = (user) => ({ docs: new Set(), ranges: [range("by_user", user)] });
const write = (doc) => ({ table: "presence", id: doc._id, before: null, after: { _creationTime: 1, ...doc } });
const KEY = JSON.stringify(["spaces:presence", { spaceId: "a" }]);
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
      assert.equal(sub.resultText, text(USERS[i], sub.ts), `seed ${seed}: ${USERS[i]} at its snapshot ${sub.ts}`);
      assert.equal(sub.resultText, text(USERS[i], hi), `seed ${seed}: ${USERS[i]} shown up to ${hi}`);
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
    assert.equal(sub.resultText, text(USERS[i], latest));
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
