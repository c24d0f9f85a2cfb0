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
