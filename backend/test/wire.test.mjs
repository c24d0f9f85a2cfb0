// Query results go out as text made once per result and joined per connection: the
// joined text is the message the client reads, and the result's own JSON is kept once.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { bundle } from "./helpers.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const url = await bundle([path.join(here, "..", "src", "sync", "wire.ts")], "kivo-wire-test");
const { queryResultText, modificationText, transitionText } = await import(url("wire"));

test("a result's modification, joined for a connection, is the message the client reads", () => {
  const page = [{ _id: "m1", text: "é \u2028 \"quoted\"", n: 1.5 }];
  for (const [what, outcome, journal, expected] of [
    ["a value", { ok: true, json: JSON.stringify(page) }, "null", { type: "QueryUpdated", queryId: 7, value: page, logLines: [], journal: null }],
    ["a value with a journal", { ok: true, json: "null" }, JSON.stringify("j1"), { type: "QueryUpdated", queryId: 7, value: null, logLines: [], journal: "j1" }],
    ["a failure", { ok: false, message: "Not a member" }, "null", { type: "QueryFailed", queryId: 7, errorMessage: "Not a member", logLines: [], journal: null }],
    ["a failure with data", { ok: false, message: "No", data: { code: 3 } }, "null", { type: "QueryFailed", queryId: 7, errorMessage: "No", logLines: [], journal: null, errorData: { code: 3 } }],
  ]) {
    const { modification } = queryResultText(outcome, journal);
    assert.deepEqual(JSON.parse(modificationText(modification, 7)), expected, what);
  }
  // In a transition, among others: still one valid message.
  const mods = [queryResultText({ ok: true, json: "[1]" }, "null"), queryResultText({ ok: false, message: "x" }, "null")].map((r, i) => modificationText(r.modification, i));
  const v = (ts) => ({ querySet: 1, identity: 0, ts });
  const message = JSON.parse(transitionText(v(1n), v(2n), mods));
  assert.deepEqual(message.modifications.map((m) => m.type), ["QueryUpdated", "QueryFailed"]);
});

test("a result is told apart from another by its text, a value from a failure saying the same", () => {
  const text = (outcome) => queryResultText(outcome, "null").resultText;
  const ok = { ok: true, json: JSON.stringify("boom") };
  assert.equal(text(ok), text({ ok: true, json: JSON.stringify("boom") }));
  assert.notEqual(text(ok), text({ ok: true, json: JSON.stringify("boom!") }));
  assert.notEqual(text(ok), text({ ok: false, message: "boom" }));
  assert.notEqual(text({ ok: false, message: "boom" }), text({ ok: false, message: "boom", data: 1 }));
  // The value is kept as the worker sent it, not copied into other text.
  assert.equal(queryResultText(ok, "null").modification.value, ok.json);
});
