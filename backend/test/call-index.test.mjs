// Kept answers found by a call's function and plain arguments: only a call whose key
// would be the same finds an item, deleting prunes every step left empty, and the
// worker's kept results are found this way exactly while they are kept.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { bundle } from "./helpers.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const runtime = path.join(here, "..", "src", "runtime");
const url = await bundle([path.join(runtime, "callIndex.ts"), path.join(runtime, "sharedResults.ts"), path.join(runtime, "callMemo.ts")], "kivo-call-index-test", {
  splitting: true,
});
const { CallIndex, plainArgs } = await import(url("callIndex"));
const { SharedResults, sharedKey } = await import(url("sharedResults"));
const { CallMemo } = await import(url("callMemo"));

/** A call's key as the function library writes its arguments: fields sorted. */
const libraryKey = (p, args) => sharedKey(p, Object.fromEntries(Object.entries(args).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))));

const FILED = [
  ["spaces:recent", { spaceId: "s1" }],
  ["spaces:recent", { spaceId: "s2" }],
  ["railRows:own", { spaceId: "s1", userId: "u1", readMark: 5 }],
  ["railRows:own", { spaceId: "s1", userId: "u1", readMark: 6 }],
  ["railRows:own", { spaceId: "s1", userId: "u2", readMark: 5 }],
  ["flags:get", { on: true, n: null }],
  ["flags:get", {}],
];

// [name, a call, what it finds: the index of the filed call, or null]
const LOOKUPS = [
  ["the same call", ["railRows:own", { spaceId: "s1", userId: "u1", readMark: 6 }], 3],
  ["no arguments", ["flags:get", {}], 6],
  ["another function", ["spaces:presence", { spaceId: "s1" }], null],
  ["another value", ["spaces:recent", { spaceId: "s3" }], null],
  ["the number as text", ["railRows:own", { spaceId: "s1", userId: "u1", readMark: "6" }], null],
  ["true as text", ["flags:get", { on: "true", n: null }], null],
  // The library writes a call's fields sorted: the order the caller built them in is no part of the call.
  ["fields in another order", ["railRows:own", { userId: "u1", spaceId: "s1", readMark: 6 }], 3],
  ["a field more", ["spaces:recent", { spaceId: "s1", extra: 1 }], null],
  ["a field less", ["railRows:own", { spaceId: "s1", userId: "u1" }], null],
];

test("a call finds what was filed under the same key, and nothing else", () => {
  const index = new CallIndex();
  FILED.forEach(([p, args], i) => index.set(p, args, i));
  for (const [name, [p, args], expected] of LOOKUPS) {
    assert.equal(index.get(p, args) ?? null, expected, name);
    // The index stands for the key: found exactly where the keys are the same.
    const same = FILED.findIndex(([fp, fargs]) => libraryKey(fp, fargs) === libraryKey(p, args));
    assert.equal(expected, same === -1 ? null : same, `${name}: as the keys say`);
  }
});

test("deleting prunes every step left empty, and only those", () => {
  const index = new CallIndex();
  const nodes = FILED.map(([p, args], i) => index.set(p, args, i));
  assert.ok(index.nodes > FILED.length);
  index.delete(nodes[3]);
  assert.equal(index.get(...FILED[3]), undefined);
  assert.equal(index.get(...FILED[2]), 2, "a sibling stays");
  index.delete(nodes[3]);
  nodes.forEach((node, i) => i !== 3 && index.delete(node));
  assert.equal(index.nodes, 0);
  FILED.forEach(([p, args], i) => assert.equal(index.get(p, args), undefined, `filed ${i}`));
  // Filed again under an emptied path: found, with a count that starts again from nothing.
  index.set(...FILED[0], "again");
  assert.equal(index.get(...FILED[0]), "again");
  assert.equal(index.nodes, 2);
});

test("plain arguments are those JSON writes as the function library does", () => {
  const CASES = [
    [{ a: "x", b: 1.5, c: true, d: null }, true],
    [{}, true],
    [{ a: -0 }, false],
    [{ a: NaN }, false],
    [{ a: Infinity }, false],
    [{ a: 5n }, false],
    [{ a: undefined }, false],
    [{ a: { b: 1 } }, false],
    [{ a: [1] }, false],
    [Object.create(null), false],
    [null, false],
    ["x", false],
  ];
  CASES.forEach(([args, plain], i) => assert.equal(plainArgs(args), plain, `case ${i}`));
});

test("a worker's kept result is found by its call while it is kept, and not once forgotten", async () => {
  const sharing = new SharedResults();
  const exec = () => ({ kind: "query", reads: { docs: new Set(), ranges: [] }, shared: [], identityRead: false });
  // Built by the caller in an order of its own; the key has them as the library writes them.
  const args = { userId: "u1", spaceId: "s1", readMark: 5 };
  const key = libraryKey("railRows:own", args);
  await sharing.query(exec(), key, async () => JSON.stringify({ v: 1 }));
  const run = exec();
  assert.deepEqual(sharing.takeCall(run, "railRows:own", { ...args }), { v: 1 });
  assert.deepEqual(run.shared.map((u) => u.key), [key], "noted among the parts the run used");
  sharing.forget([key]);
  assert.equal(sharing.takeCall(exec(), "railRows:own", args), undefined);
  await sharing.query(exec(), key, async () => JSON.stringify({ v: 2 }));
  assert.deepEqual(sharing.takeCall(exec(), "railRows:own", args), { v: 2 }, "the answer kept anew");
  sharing.clear();
  assert.equal(sharing.takeCall(exec(), "railRows:own", args), undefined);
});

test("a live query's runs find what a fresh look-up finds, whatever changed since its last run", async () => {
  const sharing = new SharedResults();
  const exec = (calls = null) => ({ kind: "query", reads: { docs: new Set(), ranges: [] }, shared: [], identityRead: false, calls });
  const file = (p, args, v) => sharing.query(exec(), libraryKey(p, args), async () => JSON.stringify({ v }));
  const own = (spaceId, readMark) => ({ spaceId, userId: "u1", readMark });
  await file("railRows:own", own("s1", 5), "own s1@5");
  await file("railRows:own", own("s2", 5), "own s2@5");
  await file("railRows:own", own("s1", 0), "own s1@0");
  await file("spaces:recent", { spaceId: "s1" }, "recent s1");
  const rail = [
    ["railRows:own", own("s1", 5)],
    ["spaces:recent", { spaceId: "s1" }],
    ["railRows:own", own("s2", 5)],
  ];
  // What happens before each run, and the calls the run makes; each answer is checked against a run without a memo.
  const steps = [
    ["first run", () => {}, rail],
    ["the same calls again", () => {}, rail],
    ["a part filed anew", () => file("spaces:recent", { spaceId: "s1" }, "recent s1, later"), rail],
    ["a part forgotten", () => sharing.forget([libraryKey("railRows:own", own("s2", 5))]), rail],
    ["a mark moved on", () => {}, [["railRows:own", own("s1", 0)], ...rail.slice(1)]],
    ["-0 is not 0", () => {}, [["railRows:own", own("s1", -0)], ...rail.slice(1)]],
    ["fields in another order", () => {}, [["railRows:own", { readMark: 5, spaceId: "s1", userId: "u1" }], ...rail.slice(1)]],
    ["another function at the same place", () => {}, [rail[1], rail[0]]],
    ["an extra field", () => {}, [["railRows:own", { ...own("s1", 5), extra: 1 }], rail[1]]],
    ["back to the rail", () => {}, rail],
    ["a field fewer", () => {}, [["railRows:own", { spaceId: "s1", userId: "u1" }], rail[1]]],
    ["the same before a clearing", () => {}, rail],
    ["cleared", () => sharing.clear(), rail],
  ];
  let memo = new CallMemo();
  for (const [name, before, calls] of steps) {
    await before();
    const run = exec(memo);
    const want = calls.map(([p, args]) => sharing.takeCall(exec(), p, args));
    calls.forEach(([p, args], i) => assert.deepEqual(sharing.takeCall(run, p, args), want[i], `${name}: ${p} ${JSON.stringify(args)}`));
    const found = calls.filter((_, i) => want[i] !== undefined).map(([p, args]) => libraryKey(p, args));
    assert.deepEqual(run.shared.map((u) => u.key), [...new Set(found)], `${name}: noted among the parts the run used`);
    memo = memo.next();
  }
});
