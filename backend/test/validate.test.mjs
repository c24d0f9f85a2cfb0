// Return values are checked in their JSON form first: that shortcut may only ever
// accept what the full check of the decoded value accepts, and must accept the
// ordinary results, or it saves nothing.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { bundle } from "./helpers.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const url = await bundle([path.join(here, "..", "src", "validate.ts")], "kivo-validate-test");
const { check, surelyMatchesJson } = await import(url("validate"));
const { jsonToConvex, convexToJson } = await import("convex/values");

const s = { type: "string" };
const n = { type: "number" };
const field = (fieldType, optional = false) => ({ fieldType, optional });
const obj = (fields) => ({ type: "object", value: fields });
const union = (...value) => ({ type: "union", value });
const lit = (value) => ({ type: "literal", value });
const idTable = (id) => ({ u1: "users", m1: "messages" })[id] ?? null;

const row = obj({
  _id: field({ type: "id", tableName: "messages" }),
  kind: field(union(lit("text"), lit("file"))),
  body: field(s, true),
  url: field(union(s, { type: "null" }), true),
  counts: field({ type: "record", keys: s, values: field(n) }, true),
  tags: field({ type: "array", value: s }, true),
  extra: field({ type: "any" }, true),
  big: field({ type: "int64" }, true),
});
const rows = { type: "array", value: row };

// [what, value as the function returned it, whether the shortcut should see it through]
const cases = [
  ["ordinary rows", [{ _id: "m1", kind: "text", body: "hi", url: null, counts: { a: 1 }, tags: ["x"] }, { _id: "m1", kind: "file" }], true],
  ["an empty page", [], true],
  ["any holding plain JSON", [{ _id: "m1", kind: "text", extra: { deep: [1, "two", null] } }], true],
  ["an int64", [{ _id: "m1", kind: "text", big: 5n }], false],
  ["any holding an int64", [{ _id: "m1", kind: "text", extra: { n: 7n } }], false],
  ["any holding bytes", [{ _id: "m1", kind: "text", extra: new Uint8Array([1, 2]).buffer }], false],
  ["a special float", [{ _id: "m1", kind: "text", counts: { a: NaN } }], false],
  ["an id of another table", [{ _id: "u1", kind: "text" }], false],
  ["no id at all", [{ _id: "nope", kind: "text" }], false],
  ["a literal not in the union", [{ _id: "m1", kind: "image" }], false],
  ["a missing required field", [{ kind: "text" }], false],
  ["an extra field", [{ _id: "m1", kind: "text", other: 1 }], false],
  ["a wrong type deep in a record", [{ _id: "m1", kind: "text", counts: { a: "1" } }], false],
  ["not an array", { _id: "m1", kind: "text" }, false],
];

test("the JSON shortcut accepts ordinary results and never accepts what the full check refuses", () => {
  for (const [what, value, fast] of cases) {
    const json = JSON.parse(JSON.stringify(convexToJson(value)));
    const full = check(rows, jsonToConvex(json), "", idTable);
    const shortcut = surelyMatchesJson(rows, json, idTable);
    assert.equal(shortcut, fast, what);
    if (shortcut) assert.equal(full, null, `${what}: accepted by the shortcut but refused by the full check`);
  }
});

test("a refused value still says where and why", () => {
  const json = convexToJson([{ _id: "m1", kind: "text" }, { _id: "m1", kind: "text", counts: { a: "1" } }]);
  assert.equal(surelyMatchesJson(rows, json, idTable), false);
  assert.match(check(rows, jsonToConvex(json), "", idTable), /Path: \[1\]\.counts\.a\n.*\nValidator: v\.float64\(\)/s);
  assert.match(check(rows, jsonToConvex(convexToJson([{ _id: "m1", kind: "image" }])), "", idTable), /Path: \[0\]\.kind\n/);
});
