// Large results alike for every member are held once: each member's copy gives way to
// the first, while texts that differ, small ones, and those past the bound stay their own.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { bundle } from "./helpers.mjs";

const src = (p) => path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "src", p);
const url = await bundle([src("sync/keptTexts.ts"), src("sync/wire.ts")], "kivo-kept-texts-test", { splitting: true });
const { KeptTexts } = await import(url("keptTexts"));
const { queryResultText, sameResult } = await import(url("wire"));

const LIMITS = { minChars: 8, maxChars: 64, maxTexts: 2 };
/** A fresh copy of the same characters, as each member's result arrives. */
const copy = (s) => (" " + s).slice(1);
const people = JSON.stringify([{ handle: "ada" }]);

test("texts alike share one copy, within the bounds", () => {
  const cases = [
    // [name, texts in order, pairs [i, j] that must be the same object, pairs that must not]
    ["two members, the same people", [people, copy(people)], [[0, 1]], []],
    ["different texts of one length", [people, people.replace("ada", "bob")], [], [[0, 1]]],
    ["too short to keep", ["[1,2]", copy("[1,2]")], [], [[0, 1]]],
    ["too long to keep", ["x".repeat(65), "x".repeat(65)], [], [[0, 1]]],
    ["found again after others: still kept", [people, "[1,2,3,4,5]", copy(people)], [[0, 2]], []],
    ["pushed out by newer ones", [people, "[1,2,3,4,5]", "[6,7,8,9,0]", copy(people)], [], [[0, 3]]],
    ["used again keeps it", [people, "[1,2,3,4,5]", copy(people), "[6,7,8,9,0]", copy(people)], [[0, 2], [2, 4]], []],
  ];
  for (const [name, texts, same, apart] of cases) {
    const kept = new KeptTexts(LIMITS);
    const got = texts.map((t) => kept.bytesOf(t));
    got.forEach((g, i) => assert.equal(Buffer.concat(g.parts.map((p) => Buffer.from(p))).toString(), texts[i], `${name}: text ${i} as given`));
    got.forEach((g, i) => assert.equal(g.size, Buffer.byteLength(texts[i]), `${name}: size ${i}`));
    for (const [i, j] of same) assert.equal(got[i], got[j], `${name}: ${i} and ${j} share`);
    for (const [i, j] of apart) assert.notEqual(got[i], got[j], `${name}: ${i} and ${j} apart`);
    assert.ok(kept.size <= LIMITS.maxTexts, `${name}: at most ${LIMITS.maxTexts} kept`);
  }
});

test("members' large equal results are one value, still told apart from a changed one", () => {
  const big = JSON.stringify(Array.from({ length: 400 }, (_, i) => ({ handle: `p${i}`, avatarColor: i % 8 })));
  const a = queryResultText({ ok: true, json: big }, "null");
  const b = queryResultText({ ok: true, json: copy(big) }, "null");
  const changed = queryResultText({ ok: true, json: big.replace("p7", "q7") }, "null");
  // As a worker posts it: one string when no shared piece is in it, else parts.
  const posted = queryResultText({ ok: true, json: { parts: [copy(big)], size: Buffer.byteLength(big) } }, "null");
  const pieced = { parts: ["[", Buffer.from(big.slice(1, -1)), "]"], size: Buffer.byteLength(big) };
  assert.equal(posted.resultText, a.resultText, "one value as well when posted in one part");
  assert.equal(queryResultText({ ok: true, json: pieced }, "null").resultText, pieced, "parts with pieces are kept as they are");
  assert.equal(a.resultText, b.resultText, "one value for both members");
  assert.equal(a.modification.value, b.modification.value);
  assert.ok(sameResult(a.resultText, b.resultText));
  assert.ok(!sameResult(a.resultText, changed.resultText), "a changed list is a new result");
});
