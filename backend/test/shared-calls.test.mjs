// A nested query's call taken from what a worker keeps answers, and fails, as a call
// run afresh does; and what one caller does to its answer never reaches another.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { isDeepStrictEqual } from "node:util";
import { fileURLToPath } from "node:url";
import { startBackend } from "../testing/startBackend.mjs";
import { client, until, watch } from "./helpers.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
let backend;
let c;
before(async () => {
  backend = await startBackend({ functionsDir: path.join(here, "fixtures", "sharing") });
  c = client(backend.url);
});
after(async () => {
  await c?.close();
  await backend?.stop();
});

const bytes = (...b) => new Uint8Array(b).buffer;
const answered = (value, kind = typeof value) => ({ answer: { value, kind } });
const failed = (pattern, data = null) => ({ pattern, convexError: data !== null, data });

// [name, the call's arguments, what each call gives]
const CASES = [
  ["a string", { value: "hi" }, answered("hi")],
  ["nested objects", { value: { a: [1, { b: { c: null } }], d: "x" } }, answered({ a: [1, { b: { c: null } }], d: "x" })],
  ["a big integer", { value: 5n }, answered(5n)],
  // Each after a value whose JSON it would share if it were written as plain JSON: a
  // kept answer is found by that text, so these must never take the other's answer.
  ["null", { value: null }, answered(null, "object")],
  ["not a number", { value: NaN }, answered(NaN)],
  ["zero", { value: 0 }, answered(0)],
  ["negative zero", { value: -0 }, answered(-0)],
  ["the number five", { value: 5 }, answered(5)],
  ["a float", { value: 1.5 }, answered(1.5)],
  ["a boolean", { value: true }, answered(true)],
  ["bytes", { value: { bin: bytes(1, 2, 3) } }, answered({ bin: bytes(1, 2, 3) })],
  ["a callee that throws", { value: 1, fail: "plain" }, failed(/refused a number/)],
  ["a callee that throws data", { value: 7n, fail: "data" }, failed(/refused/, { refused: 7n })],
  ["arguments its validator refuses", { value: 1, fail: "bogus" }, failed(/ArgumentValidationError/)],
];

function assertCall(got, expected, name) {
  if ("answer" in expected) {
    assert.deepEqual(got, expected, name);
    return;
  }
  assert.match(got.failed, expected.pattern, name);
  assert.equal(got.convexError, expected.convexError, name);
  // The caller reads the data as the callee threw it, not as text.
  assert.deepEqual(got.data, expected.data, `${name}: data only with a ConvexError, as thrown`);
}

test("a nested call run afresh and one taken from the kept result answer and fail alike", async () => {
  for (const [name, args, expected] of CASES) {
    const view = watch(c, "echo:twice", { args });
    const got = structuredClone(await until(async () => view.latest(), (v) => v !== undefined));
    assertCall(got.second, expected, `${name}: the second call`);
    // Only an answer holding bytes is the caller's to change; a shared one is frozen.
    assert.deepEqual(got.changed, name === "bytes" ? ["added"] : [], name);
    if (got.changed.length) {
      // The caller's own copy took the change; the next call did not see it.
      assert.equal(got.first.answer.value.added, 1, name);
      delete got.first.answer.value.added;
    }
    assertCall(got.first, expected, `${name}: the first call`);
    assert.deepEqual(got.first, got.second, `${name}: both calls alike`);
  }
});

test("a nested mutation's ConvexError reaches its caller with the data as thrown", async () => {
  const got = await c.mutation("echo:refusedBy", { value: 7n });
  assertCall(got, failed(/refused/, { refused: 7n }), "a nested mutation");
});

test("a live query follows the shared part it now uses, through runs that used the same parts as the one before", async () => {
  const view = watch(c, "board:follow", {});
  const shows = (expected) => until(async () => view.latest(), (v) => isDeepStrictEqual(v, expected));
  await c.mutation("board:add", { board: "pointer", text: "p1" });
  await c.mutation("board:add", { board: "p1", text: "a" });
  await shows({ board: "p1", texts: ["a"], noise: 0 });
  // Runs of its own reads only: the same part at the same version each time.
  for (const n of [1, 2, 3]) {
    await c.mutation("board:add", { board: "noise", text: String(n) });
    await shows({ board: "p1", texts: ["a"], noise: n });
  }
  await c.mutation("board:add", { board: "p1", text: "b" });
  await shows({ board: "p1", texts: ["a", "b"], noise: 3 });
  await c.mutation("board:add", { board: "p2", text: "x" });
  await c.mutation("board:add", { board: "pointer", text: "p2" });
  await shows({ board: "p2", texts: ["x"], noise: 3 });
  await c.mutation("board:add", { board: "noise", text: "4" });
  await c.mutation("board:add", { board: "p2", text: "y" });
  await shows({ board: "p2", texts: ["x", "y"], noise: 4 });
});
