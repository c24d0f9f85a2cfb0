// Objects are written with their fields sorted whatever order they were built in, and
// the orders kept for shapes seen before never leak into another shape: the same
// names in another order, as many shapes of one length as evict each other, and more
// fields than are kept.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { convexToJson } from "convex/values";
import { bundle } from "./helpers.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const src = (f) => path.join(here, "..", "src", "runtime", f);
const url = await bundle([src("fieldOrder.ts"), src("resultText.ts"), src("callIndex.ts")], "kivo-field-order-test", { splitting: true });
const { sortedFields } = await import(url("fieldOrder"));
const { resultText } = await import(url("resultText"));
const { CallIndex } = await import(url("callIndex"));

const sorted = (keys) => [...keys].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
const many = (n, tag) => Array.from({ length: n }, (_, i) => `${tag}${String.fromCharCode(122 - i)}${i}`);

test("fields come back sorted for every shape, seen before or not", () => {
  const shapes = [
    ["b", "a"],
    ["a", "b"],
    ["b", "a"],
    ["spaceId", "userId", "readMark"],
    ["readMark", "spaceId", "userId"],
    ["userId", "readMark", "spaceId"],
    ["Z", "a", "_", "B"],
    // Code units, not locale: upper case first, "é" after "z".
    ["é", "z", "E"],
    // Past the number of orders kept per length: each evicts an older one.
    ...Array.from({ length: 20 }, (_, k) => many(3, `s${k}`)),
    ["spaceId", "userId", "readMark"],
    many(40, "w"),
    many(40, "w").reverse(),
  ];
  for (const keys of shapes) {
    const before = [...keys];
    assert.deepEqual(sortedFields(keys), sorted(keys), keys.join(","));
    assert.deepEqual(keys, before, "the caller's keys are left as they are");
  }
});

test("results built in any field order are written as the library writes them", () => {
  const rows = [
    { _id: "s1", kind: "loop", name: "a", unread: 2, typing: [], preview: null },
    { preview: { who: "You", text: "hi" }, typing: [{ until: 1, name: "b" }], unread: 0, name: "b", kind: "duet", _id: "s2" },
    { kind: "commons", _id: "s3", name: "c", unread: 1, typing: [], preview: null, other: { here: true, name: "d" } },
  ];
  for (let round = 0; round < 3; round++) {
    for (const value of [rows, ...rows, rows.slice().reverse()]) assert.equal(resultText(value), JSON.stringify(convexToJson(value)));
  }
});

test("a call finds what was filed for the same arguments built in another order, and nothing else", () => {
  const index = new CallIndex();
  index.set("railRows:own", { readMark: 5, spaceId: "s1", userId: "u1" }, "own s1");
  index.set("railRows:own", { readMark: 5, spaceId: "s2", userId: "u1" }, "own s2");
  const cases = [
    [{ spaceId: "s1", userId: "u1", readMark: 5 }, "own s1"],
    [{ userId: "u1", readMark: 5, spaceId: "s2" }, "own s2"],
    [{ readMark: 5, spaceId: "s1", userId: "u1" }, "own s1"],
    [{ spaceId: "s1", userId: "u1", readMark: 6 }, undefined],
    [{ spaceId: "s1", userId: "u1" }, undefined],
    [{ spaceId: "s1", userId: "u1", readMark: 5, extra: 1 }, undefined],
  ];
  for (const [args, want] of cases) assert.equal(index.get("railRows:own", args), want, JSON.stringify(args));
});
