// Index keys sort like the values they encode: across types, within each type's edge
// cases, and field by field (a shorter run of bytes or characters sorts first).
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { bundle } from "./helpers.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const url = await bundle([path.join(here, "..", "src", "keys.ts")], "kivo-keys-test");
const { encodeKey, compareValues, indexKey, prefixEnd } = await import(url("keys"));

const ab = (...b) => new Uint8Array(b).buffer;
/** Ascending; each entry sorts after the one before it. */
const ascending = [
  undefined, null,
  -(2n ** 63n), -1n, 0n, 1n, 2n ** 63n - 1n,
  -Infinity, -1e300, -1, -Number.MIN_VALUE, 0, Number.MIN_VALUE, 0.5, 1, 1e300, Infinity, NaN,
  false, true,
  "", "\0", "\0a", "a", "a\0", "ab", "b", "~", "é", "日本", "😀",
  ab(), ab(0), ab(0, 0), ab(0, 1), ab(1), ab(255),
  [], [null], [1n], [1, "a"], ["a"], [[]],
  {}, { a: 1 }, { a: 1, b: 2 }, { a: { c: [true] } }, { b: 0 }, { z: "é" },
];

test("values of every type sort in the database's order", () => {
  for (let i = 1; i < ascending.length; i++) {
    const [a, b] = [ascending[i - 1], ascending[i]];
    assert.ok(compareValues(a, b) < 0, `${String(a)} sorts before ${String(b)}`);
    assert.ok(compareValues(b, a) > 0);
  }
});

test("equal values have equal keys: -0 and 0, and objects whatever their field order", () => {
  for (const [a, b] of [[-0, 0], [{ a: 1, b: "x" }, { b: "x", a: 1 }], [{ a: 1, u: undefined }, { a: 1 }], ["日本", "日本"]]) {
    assert.equal(compareValues(a, b), 0);
  }
});

test("a key of several fields sorts by the first, then the next; a prefix bounds all its extensions", () => {
  const keys = [["a", 2], ["a", 10], ["a\0", 0], ["ab", -5], ["b", 0]].map((k) => encodeKey(k));
  for (let i = 1; i < keys.length; i++) assert.ok(Buffer.compare(keys[i - 1], keys[i]) < 0, `key ${i - 1} < key ${i}`);
  const a = encodeKey(["a"]);
  for (const k of keys.slice(0, 2)) assert.ok(Buffer.compare(a, k) < 0 && Buffer.compare(k, prefixEnd(a)) < 0);
  for (const k of keys.slice(2)) assert.ok(Buffer.compare(k, prefixEnd(a)) >= 0);
});

test("a document's index key: its fields (nested by dots), then creation time and id", () => {
  const doc = { _id: "x1", _creationTime: 5, tag: "red", o: { v: 2n }, arr: [1] };
  assert.deepEqual(indexKey(doc, ["tag", "o.v"]), encodeKey(["red", 2n, 5, "x1"]));
  assert.deepEqual(indexKey(doc, ["missing", "arr.0", "tag.length"]), encodeKey([undefined, undefined, undefined, 5, "x1"]));
  // A key handed out stays as it was while later keys are made.
  const first = indexKey(doc, ["tag"]);
  const copy = Buffer.from(first);
  const long = indexKey({ ...doc, tag: "x".repeat(100_000) }, ["tag"]);
  assert.deepEqual(first, copy);
  assert.deepEqual(long, encodeKey(["x".repeat(100_000), 5, "x1"]));
  assert.deepEqual(indexKey(doc, ["tag"]), copy);
});
