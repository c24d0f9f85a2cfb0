// A result written and checked against its validator in one walk: the same text as
// written alone (whole, or with shared parts named by number), and "surely matches"
// only where the text does match, and wherever a check on its own would say so.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { convexToJson, jsonToConvex, v } from "convex/values";
import { bundle } from "./helpers.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const src = (f) => path.join(here, "..", "src", f);
const url = await bundle([src("runtime/pieceTexts.ts"), src("runtime/sharedValues.ts"), src("runtime/resultText.ts"), src("validate.ts")], "kivo-checked-texts-test", {
  splitting: true,
});
const { PieceNumbers } = await import(url("pieceTexts"));
const { checkedText, resultText, surelyMatchesValue } = await import(url("resultText"));
const { frozenValue } = await import(url("sharedValues"));
const { check } = await import(url("validate"));

const idTable = (id) => (id.startsWith("s") ? "spaces" : id.startsWith("u") ? "users" : null);
const shared = (value) => frozenValue(convexToJson(value)).value;

const face = { name: v.string(), color: v.string() };
const row = v.object({
  _id: v.id("spaces"),
  kind: v.union(v.literal("duet"), v.literal("loop"), v.literal("commons")),
  name: v.string(),
  unread: v.number(),
  mentionsMe: v.boolean(),
  typing: v.array(v.object({ name: v.string(), until: v.number() })),
  preview: v.union(v.null(), v.object({ who: v.string(), text: v.string() })),
  other: v.optional(v.object({ ...face, here: v.boolean() })),
});
const rows = v.array(row);
const aRow = (extra = {}) => ({ _id: "s1", kind: "duet", name: "Ann", unread: 2, mentionsMe: false, typing: [], preview: null, ...extra });
const hidden = (obj, field, value) => Object.defineProperty(obj, field, { value, enumerable: false });
const part = shared({ list: Array.from({ length: 40 }, (_, i) => ({ name: `n${i}`, until: i })) });
const page = part.list;

// [name, validator, value, surely matches]
const CASES = [
  ["rail rows, fields in any order", rows, [aRow(), { preview: { who: "You", text: "hi" }, ...aRow({ other: { here: true, color: "red", name: "Bo" } }), kind: "loop" }], true],
  ["an optional field left undefined", rows, [aRow({ other: undefined })], true],
  ["a field beyond the validator's", rows, [aRow({ extra: 1 })], false],
  ["a required field missing", rows, [(({ name, ...rest }) => rest)(aRow())], false],
  ["an id of another table", rows, [aRow({ _id: "u1" })], false],
  ["a literal outside the union", rows, [aRow({ kind: "room" })], false],
  ["a wrong type deep down", rows, [aRow({ typing: [{ name: "Bo", until: "soon" }] })], false],
  ["a field the object does not show (not enumerable)", row, hidden(aRow(), "other", { name: "Bo", color: "red", here: true }), true],
  ["a required field it does not show", row, hidden(aRow({ name: undefined }), "name", "Ann"), false],
  ["a prototype of null", row, Object.assign(Object.create(null), aRow()), true],
  ["a getter", row, Object.defineProperty(aRow(), "unread", { get: () => 7, enumerable: true }), true],
  ["a frozen row", rows, [Object.freeze(aRow({ typing: Object.freeze([]) }))], true],
  ["shared parts inside own objects", rows, [aRow({ typing: page.slice(0, 3) }), aRow({ typing: page.slice(2, 30) })], true],
  ["a run of a shared list", v.array(v.object({ name: v.string(), until: v.number() })), [{ name: "mine", until: 0 }, ...page.slice(1, 39)], true],
  ["a shared list whole", v.object({ list: v.array(v.object({ name: v.string(), until: v.number() })) }), part, true],
  ["any", v.any(), { a: [aRow()] }, true],
  ["scalars", v.array(v.union(v.string(), v.number(), v.null())), ["a", 1, null], true],
];

/** What only the library writes: no text, whatever the validator. */
const LIBRARY_ONLY = [
  ["a big integer in a field", row, aRow({ unread: 5n })],
  ["a hole in a list", rows, [aRow(), undefined]],
  ["a class instance in a field", row, aRow({ name: new Date(0) })],
  ["a field name the library refuses", v.object({ $x: v.number() }), { $x: 1 }],
];

test("a result written and checked in one walk is the text written alone, surely matching only where it matches", () => {
  const alone = new PieceNumbers();
  const walked = new PieceNumbers();
  for (const [name, validator, value, sure] of CASES) {
    const v = validator.json;
    // Whole, as a nested call's result is written.
    const verdict = { sure: true };
    const text = checkedText(value, v, resultText, idTable, verdict);
    assert.equal(text, resultText(value), `${name}: the text`);
    assert.equal(text, JSON.stringify(convexToJson(value)), `${name}: the library's text`);
    assert.equal(verdict.sure, sure, `${name}: surely matches`);
    if (sure) assert.equal(check(v, jsonToConvex(JSON.parse(text)), "", idTable), null, `${name}: the text matches`);
    // A check on its own that is sure is never contradicted.
    if (surelyMatchesValue(v, value, idTable)) assert.ok(verdict.sure, `${name}: sure alone, sure walked`);
    // Pieced, as a worker writes a live query's result: the same numbers for the same texts.
    const one = alone.run();
    const two = walked.run();
    const pieced = two.writeChecked(value, v, idTable, { sure: true });
    assert.equal(pieced, one.write(value), `${name}: the pieced text`);
    assert.equal(two.whole(), text, `${name}: the pieced text whole`);
  }
});

test("what only the library writes is left to it", () => {
  for (const [name, validator, value] of LIBRARY_ONLY) {
    assert.equal(checkedText(value, validator.json, resultText, idTable, { sure: true }), null, name);
    assert.equal(new PieceNumbers().run().writeChecked(value, validator.json, idTable, { sure: true }), null, `${name}, pieced`);
  }
});
