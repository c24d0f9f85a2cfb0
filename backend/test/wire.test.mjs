// Query results go out as bytes made once per result and written per connection with
// the text around them: together they are the message the client reads, and the
// result's own JSON is kept once.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { Receiver } from "ws";
import { bundle } from "./helpers.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const src = (f) => path.join(here, "..", "src", ...f.split("/"));
const url = await bundle([src("sync/wire.ts"), src("sync/textFrame.ts"), src("runtime/textBytes.ts")], "kivo-wire-test", { splitting: true });
const { textFrameHeader } = await import(url("textFrame"));
const { writeText, sameBytes } = await import(url("textBytes"));
const { queryResultText, transitionBytes, sameResult } = await import(url("wire"));

const v = (ts) => ({ querySet: 1, identity: 0, ts });
/** The message a transition's chunks make, as the client parses it. */
const written = (t) => {
  const out = Buffer.alloc(t.size);
  assert.equal(writeText(out, 0, t), t.size, "its size is the bytes written");
  return out.toString();
};
const message = (removed, changed) => JSON.parse(written(transitionBytes(v(1n), v(2n), removed, changed)));

test("a result's modification, joined for a connection, is the message the client reads", () => {
  const page = [{ _id: "m1", text: "é \u2028 \"quoted\"", n: 1.5 }];
  for (const [what, outcome, journal, expected] of [
    ["a value", { ok: true, json: JSON.stringify(page) }, "null", { type: "QueryUpdated", queryId: 7, value: page, logLines: [], journal: null }],
    ["a value with a journal", { ok: true, json: "null" }, JSON.stringify("j1"), { type: "QueryUpdated", queryId: 7, value: null, logLines: [], journal: "j1" }],
    ["a failure", { ok: false, message: "Not a member" }, "null", { type: "QueryFailed", queryId: 7, errorMessage: "Not a member", logLines: [], journal: null }],
    ["a failure with data", { ok: false, message: "No", data: { code: 3 } }, "null", { type: "QueryFailed", queryId: 7, errorMessage: "No", logLines: [], journal: null, errorData: { code: 3 } }],
  ]) {
    const { modification } = queryResultText(outcome, journal);
    assert.deepEqual(message([], [{ m: modification, queryId: 7 }]).modifications, [expected], what);
  }
  // Among others, after removals: still one valid message, in order.
  const mods = [queryResultText({ ok: true, json: "[1]" }, "null"), queryResultText({ ok: false, message: "x" }, "null"), queryResultText({ ok: true, json: { parts: ['{"a":', Buffer.from('"é"'), "}"], size: 10 } }, "null")];
  const got = message([4, 5], mods.map((r, i) => ({ m: r.modification, queryId: 10 + i })));
  assert.deepEqual(got.modifications.map((m) => [m.type, m.queryId]), [["QueryRemoved", 4], ["QueryRemoved", 5], ["QueryUpdated", 10], ["QueryFailed", 11], ["QueryUpdated", 12]]);
  assert.deepEqual(got.modifications[4].value, { a: "é" });
  assert.deepEqual(got.endVersion, { querySet: 1, identity: 0, ts: "AgAAAAAAAAA=" });
  assert.deepEqual(message([], []).modifications, [], "a transition without modifications");
});

test("a result is told apart from another by its text, a value from a failure saying the same", () => {
  const text = (outcome) => queryResultText(outcome, "null").resultText;
  const same = (a, b) => sameResult(text(a), text(b));
  const ok = { ok: true, json: JSON.stringify("boom") };
  assert.ok(same(ok, { ok: true, json: JSON.stringify("boom") }));
  assert.ok(same(ok, { ok: true, json: { parts: ['"bo', Buffer.from('om"')], size: 6 } }), "a value's text and its bytes in parts");
  assert.ok(!same(ok, { ok: true, json: JSON.stringify("boom!") }));
  assert.ok(!same(ok, { ok: false, message: "boom" }));
  assert.ok(!same({ ok: false, message: "boom" }, { ok: false, message: "boom", data: 1 }));
  assert.ok(same({ ok: false, message: "boom" }, { ok: false, message: "boom" }));
  assert.ok(!sameResult(null, text(ok)), "nothing sent yet");
  // The value is kept as the worker sent it, not copied into other text.
  const bytes = { parts: ["[1,", Buffer.from("2]")], size: 5 };
  assert.equal(queryResultText({ ok: true, json: bytes }, "null").modification.value, bytes);
});

test("chunks written behind one header read as one text message, at every length the header has a form for", () => {
  for (const size of [0, 1, 125, 126, 65535, 65536, 200_001]) {
    const text = "é".repeat(Math.floor(size / 2)) + "x".repeat(size % 2);
    const bytes = Buffer.from(text);
    assert.equal(bytes.length, size);
    const chunks = [bytes.subarray(0, 3), bytes.subarray(3, size - 1), bytes.subarray(size - 1)].filter((c) => c.length);
    // As a client's socket library reads it, the frame cut anywhere.
    const got = [];
    const receiver = new Receiver({ isServer: false });
    receiver.on("message", (data, isBinary) => got.push({ text: data.toString(), isBinary }));
    const frame = Buffer.concat([textFrameHeader(size), ...chunks]);
    receiver.write(frame.subarray(0, 7));
    receiver.write(frame.subarray(7));
    assert.deepEqual(got, [{ text, isBinary: false }], `${size} bytes`);
  }
});

test("texts in parts are the same when their bytes are, however they are cut", () => {
  const piece = Buffer.from('{"_id":"m1","body":"é"}');
  const t = (...parts) => ({ parts, size: parts.reduce((n, p) => n + Buffer.byteLength(p), 0) });
  const page = t("[", piece, ",", piece, "]");
  for (const [what, other, same] of [
    ["the same parts", t("[", piece, ",", piece, "]"), true],
    ["equal pieces from another worker", t("[", Buffer.from(piece), ",", Buffer.from(piece), "]"), true],
    ["a piece written as text", t("[", piece.toString(), ",", piece, "]"), true],
    ["cut elsewhere", t(`[${piece},`, piece.subarray(0, 5), piece.subarray(5).toString() + "]"), true],
    ["as many parts, cut elsewhere", t(`[${piece.toString().slice(0, 3)}`, piece.subarray(3), ",", piece, "]"), true],
    ["as many parts, cut elsewhere, a byte changed", t(`[${piece.toString().slice(0, 3)}`, piece.subarray(3), ",", piece, "}"), false],
    ["one byte changed in a piece", t("[", piece, ",", Buffer.from(piece.toString().replace("m1", "m2")), "]"), false],
    ["one byte changed between pieces", t("[", piece, ";", piece, "]"), false],
    ["the same size, cut elsewhere, a byte changed", t(`[${piece},`, piece.subarray(0, 5), piece.subarray(5).toString() + "}"), false],
    ["longer", t("[", piece, ",", piece, ",1]"), false],
    ["shorter", t("[", piece, "]"), false],
  ]) {
    assert.equal(sameBytes(page, other), same, what);
    assert.equal(sameBytes(other, page), same, `${what}, the other way`);
  }
});
