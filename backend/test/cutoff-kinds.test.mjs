// A shared result keeps how it came out per kind of touch (the tables written into its
// reads): one touched by messages, which always change it, and by read marks, which
// mostly leave it the same, is checked on a read mark and not on a message.
import { test } from "node:test";
import assert from "node:assert/strict";
import { liveWorld, loadLiveQueries, tick } from "./liveFixture.mjs";

const { LiveQueries, range } = await loadLiveQueries("kivo-cutoff-kinds-test");

const FIELDS = { by_space: ["space"], by_user: ["user"] };
const KEY = JSON.stringify(["spaces:page", { spaceId: "a" }]);
const sharedReads = { docs: new Set(), ranges: [range("messages", "by_space", "a"), range("marks", "by_space", "a")] };
const ownReads = (user) => ({ docs: new Set(), ranges: [range("own", "by_user", user)] });
/** "a": a write into ada's own reads. */
const TABLES = { m: "messages", r: "marks", a: "own" };

/** Two members whose lists are built on one shared result; `step` makes a commit and answers every run it sends. */
async function world() {
  const { live, runs, commit } = liveWorld(LiveQueries, FIELDS, { forget: () => {} });
  let ts = 1n;
  let value = 0;
  /** The shared value at each commit. */
  const values = [0, 0];
  const use = (at) => ({ key: KEY, ts: at, reads: sharedReads, digest: `v${values[at]}` });
  // A check reads at the commit it was sent at; a list at the latest.
  const answer = async (run) => {
    if (runs.includes(run)) runs.splice(runs.indexOf(run), 1);
    if (run.task.shared) run.resolve({ ts: run.from, outcome: { ok: true, json: `"v${values[run.from]}"` }, reads: { docs: new Set(), ranges: [] }, journal: null, shared: [use(run.from)] });
    else {
      const user = run.task.identity.tokenIdentifier;
      run.resolve({ ts, outcome: { ok: true, json: JSON.stringify(`${user}:${value}`) }, reads: ownReads(user), journal: null, shared: [use(ts)] });
    }
    await tick();
  };
  const settle = async () => {
    while (runs.length) await answer(runs[0]);
  };
  const members = ["ada", "bo"].map((user) => live.subscribe(user, "messages:list", { spaceId: "a" }, { tokenIdentifier: user }, null));
  await settle();
  const writes = (kinds) => [...kinds].map((k) => ({ table: TABLES[k], id: `${k}${ts}`, before: null, after: { _creationTime: 1, _id: `${k}${ts}`, space: "a", user: "ada" } }));
  /** Commits a touch of these kinds ("m", "r" or "mr"); whether it was checked first. */
  const touch = (kinds, changes) => {
    if (changes) value++;
    values.push(value);
    commit(++ts, writes(kinds));
    return runs.length === 1 && runs[0].task.shared === true;
  };
  const step = async (kinds, changes) => {
    const checked = touch(kinds, changes);
    await settle();
    assert.equal(live.consistentTs(members, 0n), ts, "every member is good at the commit");
    for (const [i, sub] of members.entries()) assert.equal(sub.resultText.parts.join(""), JSON.stringify(`${["ada", "bo"][i]}:${value}`));
    return checked;
  };
  return { live, runs, members, touch, step, settle, answer, ts: () => ts };
}

/** "m≠": a touch by a message that changed the result; "r=": by a read mark that left it the same. */
const parse = (s) => ({ kinds: s.slice(0, -1), changes: s.endsWith("≠") });

test("each kind of touch is checked by how it has been leaving the shared result", async () => {
  const alternate = (n) => Array.from({ length: n }, (_, i) => (i % 2 ? "r=" : "m≠"));
  for (const { name, touches, checked } of [
    {
      name: "messages always change it, read marks never: only read marks are checked",
      touches: alternate(10),
      checked: [false, false, false, true, false, true, false, true, false, true],
    },
    {
      name: "messages start leaving it the same: they are checked again",
      touches: ["m≠", "m≠", "m=", "m≠", "m="],
      checked: [false, false, false, true, true],
    },
    {
      name: "read marks start changing it: checked until the window ends, then not",
      touches: ["r=", ...Array(9).fill("r≠")],
      checked: [false, ...Array(8).fill(true), false],
    },
    {
      name: "a message and a read mark in one commit is a kind of its own",
      touches: ["r=", "mr≠", "r=", "mr≠", "r=", "mr=", "mr="],
      checked: [false, false, true, false, true, false, true],
    },
  ]) {
    const w = await world();
    const seen = [];
    for (const t of touches) {
      const { kinds, changes } = parse(t);
      seen.push(await w.step(kinds, changes));
    }
    assert.deepEqual(seen, checked, name);
  }
});

test("a member's list is not held for a check on a message after read marks came out unchanged", async () => {
  const w = await world();
  for (const t of ["m≠", "r=", "m≠", "r="]) await w.step(...Object.values(parse(t)));
  const held = w.touch("m", true);
  assert.equal(held, false, "no check first");
  assert.deepEqual(w.runs.map((r) => r.task.identity?.tokenIdentifier).sort(), ["ada", "bo"], "both lists run at once");
  assert.equal(w.live.stats().checks, 1, "only the read mark was checked");
});

test("lists held for a read mark's check run at once when a message lands meanwhile", async () => {
  const w = await world();
  for (const t of ["m≠", "r=", "m≠"]) await w.step(...Object.values(parse(t)));
  assert.equal(w.touch("r", false), true, "the read mark is checked");
  const check = w.runs[0];
  w.touch("m", true);
  assert.deepEqual(w.runs.filter((r) => !r.task.shared).map((r) => r.task.identity.tokenIdentifier).sort(), ["ada", "bo"], "sent before the check is answered");
  await w.settle();
  assert.ok(!w.runs.includes(check));
  assert.equal(w.live.consistentTs(w.members, 0n), w.ts());
  assert.equal(w.live.stats().checks, 1, "none again for nobody: their runs compute it");
});

test("a list held for a read mark's check after its run ended is not checked again for a message that landed meanwhile", async () => {
  const w = await world();
  for (const t of ["m≠", "r=", "m≠"]) await w.step(...Object.values(parse(t)));
  w.touch("a", false);
  const own = w.runs.pop();
  const readAt = w.ts();
  assert.equal(w.touch("r", false), true);
  const check = w.runs.pop();
  w.touch("m", true);
  assert.deepEqual(w.runs.map((r) => r.task.identity.tokenIdentifier), ["bo"], "bo, held, runs at once");
  // Ada's run read before the read mark, taking the kept version: stale only for the part being checked, she is held.
  own.resolve({ ts: readAt, outcome: { ok: true, json: '"ada:2"' }, reads: { docs: new Set(), ranges: [range("own", "by_user", "ada")] }, journal: null, shared: [{ key: KEY, ts: readAt, reads: null }] });
  await tick();
  assert.deepEqual(w.runs.map((r) => r.task.identity.tokenIdentifier), ["bo"]);
  await w.answer(check);
  assert.deepEqual(w.runs.map((r) => r.task.identity?.tokenIdentifier).sort(), ["ada", "bo"], "the read mark left it the same; the message did not wait for a second check");
  assert.equal(w.live.stats().checks, 1);
  await w.settle();
  assert.equal(w.live.consistentTs(w.members, 0n), w.ts());
});
