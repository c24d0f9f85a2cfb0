// The order in which waiting queries go to the workers: each user's lane in turn.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { bundle } from "./helpers.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const url = await bundle([path.join(here, "..", "src", "runtime", "fairQueue.ts")], "kivo-fair-queue-test");
const { FairQueue, laneOf, TURN } = await import(url("fairQueue"));

/** Items "<lane><n>": the lane is the letters. */
const queueOf = (items) => {
  const q = new FairQueue((item) => item.replace(/\d+$/, ""));
  for (const item of items) q.push(item);
  return q;
};

test("lanes are served in turn, each a turn of what it waits for, in its own order", () => {
  const cases = [
    { items: ["a1", "a2", "a3", "b1", "c1", "c2"], takes: [6], want: [["a1", "a2", "a3", "b1", "c1", "c2"]] },
    // A turn is whole even past the take: a user's queries are not split between shares.
    { items: ["a1", "a2", "a3", "a4", "b1"], takes: [2, 2, 2], want: [["a1", "a2", "a3", "a4"], ["b1"], []] },
    { items: ["a1", "a2", "b1", "b2", "c1"], takes: [1, 1, 1, 2], want: [["a1", "a2"], ["b1", "b2"], ["c1"], []] },
    { items: ["a1", "a2", "a3", "b1"], takes: [3, 5], want: [["a1", "a2", "a3"], ["b1"]] },
    // One lane alone as well.
    { items: ["a1", "a2", "a3"], takes: [2, 5], want: [["a1", "a2", "a3"], []] },
    { items: [], takes: [3], want: [[]] },
  ];
  for (const { items, takes, want } of cases) {
    const q = queueOf(items);
    assert.deepEqual(takes.map((n) => q.take(n)), want, items.join(" "));
    assert.equal(q.length, 0);
  }
});

test("a turn is at most TURN items: a user waiting for more gives the rest in later turns", () => {
  const many = Array.from({ length: TURN + 3 }, (_, i) => `a${i}`);
  const q = queueOf([...many, "b1", "b2"]);
  assert.deepEqual(q.takeTurns(100), [many.slice(0, TURN), ["b1", "b2"], many.slice(TURN)]);
  // One lane alone comes in turns as well, the last one whole.
  assert.deepEqual(queueOf(many).takeTurns(TURN + 1), [many.slice(0, TURN), many.slice(TURN)]);
  const long = queueOf([...many, ...many.map((a) => `${a}x`)]);
  assert.deepEqual(long.takeTurns(TURN - 1), [many.slice(0, TURN)]);
  assert.equal(long.length, many.length * 2 - TURN);
});

test("a crowd's hundreds of waiting queries delay a newcomer by one turn of theirs", () => {
  const q = queueOf(Array.from({ length: 500 }, (_, i) => `crowd${i}`));
  q.push("member1");
  assert.deepEqual(q.take(TURN + 1), [...Array.from({ length: TURN }, (_, i) => `crowd${i}`), "member1"]);
  assert.equal(q.length, 500 - TURN);
});

test("items put back go in front of their lanes, in their order", () => {
  const q = queueOf(["a1", "a2", "a3", "b1", "b2"]);
  const share = q.take(4);
  assert.deepEqual(share, ["a1", "a2", "a3", "b1", "b2"]);
  q.putBack(share.slice(1));
  assert.equal(q.length, 4);
  // Their turn had come: a lane emptied by the take comes first in the round again.
  assert.deepEqual(q.drain(), ["a2", "a3", "b1", "b2"]);
  const again = queueOf(["a3"]);
  again.putBack(["a1", "a2"]);
  assert.deepEqual(again.take(3), ["a1", "a2", "a3"]);
});

test("items put back ahead of the round take their lanes to its front, also lanes still waiting", () => {
  const q = queueOf(["a1", "b1", "b2", "c1"]);
  q.putBack(["c0", "b0"], true);
  assert.deepEqual(q.drain(), ["c0", "c1", "b0", "b1", "b2", "a1"]);
  const plain = queueOf(["a1", "b1", "b2", "c1"]);
  plain.putBack(["c0", "b0"]);
  assert.deepEqual(plain.drain(), ["a1", "b0", "b1", "b2", "c0", "c1"], "put back plainly, lanes still waiting keep their place");
});

test("hurried items go before every lane, in their order; the lanes keep theirs", () => {
  const q = queueOf(["a1", "a2", "b1", "b2", "c1"]);
  q.hurry((item) => item === "b2" || item === "a2");
  assert.equal(q.length, 5);
  assert.deepEqual(q.take(3), ["a2", "b2", "a1"]);
  assert.deepEqual(q.take(5), ["b1", "c1"]);
  assert.deepEqual(q.takeTurns(5), [], "nothing left");
});

test("a user's sessions share a lane; everyone signed out shares one", () => {
  const user = (subject) => ({ issuer: "https://kivo", subject, tokenIdentifier: `https://kivo|${subject}` });
  assert.equal(laneOf(user("u1|s1")), laneOf(user("u1|s2")));
  assert.notEqual(laneOf(user("u1|s1")), laneOf(user("u2|s1")));
  assert.notEqual(laneOf(user("u1")), laneOf(null));
  assert.equal(laneOf(null), laneOf(null));
});

test("hurried items put back stay ahead of every lane, however long the round", () => {
  const hurried = new Set(["check1", "check2"]);
  const q = new FairQueue((item) => (hurried.has(item) ? "" : item.replace(/\d+$/, "")), (item) => hurried.has(item));
  for (const item of ["check1", "check2", "x1", ...Array.from({ length: 50 }, (_, i) => `m${i}a1`)]) q.push(item);
  q.hurry((item) => hurried.has(item));
  const share = q.take(3);
  assert.deepEqual(share, ["check1", "check2", "x1"]);
  // A slow first query: the rest of the share goes back in line.
  q.putBack(share.slice(1));
  assert.deepEqual(q.take(2), ["check2", "x1"]);
  assert.equal(q.length, 50);
});

test("preferred lanes are served first, in their order; the others fill the room left and keep their place", () => {
  const preferA = (lane) => lane === "a" || lane === "c";
  const cases = [
    { what: "preferred first", items: ["b1", "a1", "c1", "b2", "d1"], take: 3, want: ["a1", "c1", "b1", "b2"], next: ["d1"] },
    { what: "none preferred waiting: the line as it is", items: ["b1", "d1", "b2"], take: 2, want: ["b1", "b2"], next: ["d1"] },
    { what: "room only for preferred ones", items: ["b1", "a1", "a2", "c1"], take: 2, want: ["a1", "a2"], next: ["b1", "c1"] },
    { what: "hurried before the preferred", items: ["b1", "!h1", "a1"], take: 2, want: ["h1", "a1"], next: ["b1"] },
    { what: "a lone lane, preferred or not, gives a whole turn", items: ["b1", "b2"], take: 1, want: ["b1", "b2"], next: [] },
  ];
  for (const { what, items, take, want, next } of cases) {
    const hurried = new Set(items.filter((i) => i.startsWith("!")).map((i) => i.slice(1)));
    const q = new FairQueue((item) => (hurried.has(item) ? "" : item.replace(/\d+$/, "")), (item) => hurried.has(item));
    for (const item of items) q.push(item.replace("!", ""));
    if (hurried.size) q.hurry((item) => hurried.has(item));
    assert.deepEqual(q.takeTurns(take, preferA).flat(), want, what);
    assert.deepEqual(q.take(100), next, `${what}: what is left`);
    assert.equal(q.length, 0, what);
  }
});

test("a preferred lane waiting for more than a turn gives one ahead, then takes its turns in the round", () => {
  const many = Array.from({ length: 3 * TURN }, (_, i) => `a${i}`);
  const q = queueOf(["b1", ...many, "c1"]);
  const turns = q.takeTurns(2 * TURN + 2, (lane) => lane !== "b");
  assert.deepEqual(turns, [many.slice(0, TURN), ["c1"], ["b1"], many.slice(TURN, 2 * TURN)]);
  assert.deepEqual(q.take(100), many.slice(2 * TURN));
});

/**
 * Items "<lane><n>" as above; those ending in "r" trail ("a1r": a's rail), went in line
 * at `at[item]` (0 when not given) and the clock reads `now`.
 */
const trailingQueue = (items, { now = 0, at = {}, boundMs = 200 } = {}) => {
  const hurried = new Set(items.filter((i) => i.startsWith("!")).map((i) => i.slice(1)));
  const q = new FairQueue(
    (item) => (hurried.has(item) ? "" : item.replace(/\d+r?$/, "")),
    (item) => hurried.has(item),
    { trailing: (item) => item.endsWith("r"), inLine: (item) => at[item] ?? 0, boundMs, now: () => now },
  );
  for (const item of items) q.push(item.replace("!", ""));
  if (hurried.size) q.hurry((item) => hurried.has(item));
  return q;
};

test("lanes waiting only on trailing items go after the others, until they waited the bound", () => {
  const cases = [
    { what: "rail-only lanes after the others, each kind in its order", items: ["a1r", "b1", "b2r", "c1r", "d1"], want: ["b1", "b2r", "d1", "a1r", "c1r"] },
    { what: "nothing trails: the round as it is", items: ["a1", "b1", "c1"], want: ["a1", "b1", "c1"] },
    { what: "all trail: the round as it is", items: ["a1r", "b1r", "c1r"], want: ["a1r", "b1r", "c1r"] },
    { what: "a lane with both kinds is one whole turn in front, in its order", items: ["a1r", "b1r", "a2"], want: ["a1r", "a2", "b1r"] },
    { what: "past the bound a rail-only lane goes first", items: ["a1", "b1r", "c1r"], now: 500, at: { b1r: 250, c1r: 400 }, want: ["b1r", "a1", "c1r"] },
    { what: "at the bound exactly it is due", items: ["a1", "b1r"], now: 500, at: { b1r: 300 }, want: ["b1r", "a1"] },
    { what: "hurried still first, before an overdue lane", items: ["a1", "b1r", "!c1r"], now: 500, at: { b1r: 0 }, want: ["c1r", "b1r", "a1"] },
  ];
  for (const { what, items, want, now = 0, at = {} } of cases) {
    const q = trailingQueue(items, { now, at });
    assert.deepEqual(q.drain(), want, what);
    assert.equal(q.length, 0, what);
  }
});

test("the room goes to other lanes first: a rail-only lane waits for a later take", () => {
  const q = trailingQueue(["a1r", "b1", "c1", "d1r"]);
  assert.deepEqual(q.take(2), ["b1", "c1"]);
  // A rail joining a lane with something else waiting goes with it, and that lane goes before the rails.
  q.push("e1r");
  q.push("e2");
  assert.deepEqual(q.takeTurns(1), [["e1r", "e2"]]);
  assert.deepEqual(q.take(5), ["a1r", "d1r"]);
});

test("a trailing lane whose lane-mate was hurried away trails again; preferred lanes go first within their kind", () => {
  const q = trailingQueue(["a1r", "a2", "b1", "c1r"]);
  q.hurry((item) => item === "a2");
  assert.deepEqual(q.take(100), ["a2", "b1", "c1r", "a1r"]);
  const preferred = trailingQueue(["a1r", "b1", "c1r", "d1"]);
  assert.deepEqual(preferred.takeTurns(100, (lane) => lane === "c" || lane === "d"), [["d1"], ["b1"], ["c1r"], ["a1r"]]);
});

test("items put back keep the rules: rails behind the others, lanes that change kind go first in theirs", () => {
  const cases = [
    // A rail-only share sent back stays behind a lane with something else waiting.
    { what: "rails put back", items: ["a1r", "b1r", "c1"], first: 3, back: ["a1r", "b1r"], then: ["c2"], want: ["c2", "a1r", "b1r"] },
    // A list put back in front of a rail-only lane makes it a lane like the others, and first among them.
    { what: "a list put back", items: ["a2r", "b1"], first: 0, back: ["a1"], want: ["a1", "a2r", "b1"] },
    { what: "hurried put back stays first", items: ["a1", "!h1r"], first: 1, back: ["h1r"], want: ["h1r", "a1"] },
  ];
  for (const { what, items, first, back, then = [], want } of cases) {
    const q = trailingQueue(items);
    const taken = q.take(first);
    for (const item of then) q.push(item);
    q.putBack(back);
    assert.equal(q.length, items.length - taken.length + then.length + back.length, what);
    assert.deepEqual(q.drain(), want, what);
  }
});
