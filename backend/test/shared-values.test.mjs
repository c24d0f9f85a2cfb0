// A nested result shared between live queries is handed over as one frozen value, and
// results are written from text kept for their parts: what a function sees and what a
// client gets must be what the function library alone would give, byte for byte, and a
// part that changed must never be written from the text of its old version.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { convexToJson, jsonToConvex } from "convex/values";
import { startBackend } from "../testing/startBackend.mjs";
import { bundle, client, until, watch } from "./helpers.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
// One bundle with shared chunks: the values frozen here must be the ones resultText knows.
const url = await bundle(
  [path.join(here, "..", "src", "runtime", "resultText.ts"), path.join(here, "..", "src", "runtime", "sharedValues.ts"), path.join(here, "..", "src", "validate.ts")],
  "kivo-shared-values-test",
  { splitting: true },
);
const load = (name) => import(url(name));
const { resultText, surelyMatchesValue } = await load("resultText");
const { frozenValue, frozenValueOfText, isSharedFrozen } = await load("sharedValues");
const { check } = await load("validate");

const libraryText = (value) => JSON.stringify(convexToJson(value));
const shared = (value) => frozenValue(convexToJson(value)).value;

test("a result is written as the library writes it, whether its parts are shared or its own", () => {
  const part = shared({ z: 1, a: [{ y: "é\u2028\"", b: null }], m: { k: true, j: 1.5e300 } });
  const cases = [
    ["scalars", [null, true, false, 0, -1.25, 1e21, "", "a\"\\\n\u0000"]],
    ["keys sorted, undefined fields left out", { b: 1, a: 2, _c: undefined, C: 3 }],
    ["a shared part inside an own object", { mine: true, part, again: part }],
    ["a shared part at the top", part],
    ["an array of own objects around shared parts", part.a.map((x) => ({ x, n: 1 }))],
    ["empty containers", { a: [], o: {}, s: shared({}) }],
  ];
  for (const [name, value] of cases) {
    assert.equal(resultText(value), libraryText(value), name);
    // The second time a shared part's text comes from what was kept.
    assert.equal(resultText(value), libraryText(value), `${name}, again`);
  }
});

test("a part frozen by a function is written from kept text only when nothing in it can change", () => {
  const open = { n: 1 };
  const cases = [
    ["a getter", Object.freeze({ get n() { return open.n; } })],
    ["a part not frozen", Object.freeze({ open })],
    ["an array holding a part not frozen", Object.freeze([open])],
  ];
  for (const [name, value] of cases) {
    const before = libraryText(value);
    assert.equal(resultText(value), libraryText(value), name);
    open.n++;
    assert.notEqual(libraryText(value), before, `${name} changed`);
    assert.equal(resultText(value), libraryText(value), `${name}, after it changed`);
  }
  // Frozen all the way down: kept, and the same text however often.
  const still = Object.freeze({ a: Object.freeze([Object.freeze({ b: 1 })]), c: shared({ d: 2 }) });
  assert.equal(resultText(still), libraryText(still));
  assert.equal(resultText(Object.freeze({ still })), libraryText({ still }));
});

test("what only the library writes (or refuses) is left to it", () => {
  const cases = [
    ["a big integer", 5n],
    ["bytes", new ArrayBuffer(2)],
    ["NaN", NaN],
    ["-0", -0],
    ["an infinity", { n: Infinity }],
    ["a reserved field", { $x: 1 }],
    ["a field the library reorders", { 1: "a", b: 2 }],
    ["a hole in an array", [1, undefined]],
    ["a class instance", { d: new Date(0) }],
    ["a function", { f() {} }],
    ["a map", new Map()],
  ];
  for (const [name, value] of cases) assert.equal(resultText(value), null, name);
});

test("a field's name is checked where it is written, however often its order was written before", () => {
  // [name, value, text]: null where the library writes it; each order is written after the one before it in the table.
  const cases = [
    ["a reserved field left undefined", { a: 1, $x: undefined }, '{"a":1}'],
    ["the same order with the field set", { a: 1, $x: 2 }, null],
    ["the same order with it undefined again", { a: 3, $x: undefined }, '{"a":3}'],
    ["plain names", { b: 1, a: 2 }, '{"a":2,"b":1}'],
    ["plain names again", { b: 3, a: 4 }, '{"a":4,"b":3}'],
  ];
  for (const [name, value, text] of cases) {
    assert.equal(resultText(value), text, name);
    if (text !== null) assert.equal(text, libraryText(value), `${name}: as the library writes it`);
  }
});

test("a value surely matches its validator only where the usual check passes it too", () => {
  const idTable = (id) => (id.startsWith("n") ? "notes" : null);
  const obj = { type: "object", value: { a: { fieldType: { type: "number" }, optional: false }, b: { fieldType: { type: "string" }, optional: true } } };
  const arr = { type: "array", value: obj };
  const part = shared({ a: 1 });
  const cases = [
    [obj, { a: 1 }, true],
    [obj, { a: 1, b: undefined }, true],
    [obj, { a: 1, b: 2 }, false],
    [obj, { a: 1, c: 1 }, false],
    [obj, { b: "x" }, false],
    [arr, [part, part, { a: 2, b: "y" }], true],
    [arr, [part, { a: "1" }], false],
    [{ type: "id", tableName: "notes" }, "n1", true],
    [{ type: "id", tableName: "notes" }, "x1", false],
    [{ type: "union", value: [{ type: "null" }, obj] }, part, true],
    [{ type: "union", value: [{ type: "null" }, obj] }, null, true],
    [{ type: "object", value: { o: { fieldType: { type: "union", value: [{ type: "null" }, obj] }, optional: false } } }, { o: null }, true],
    [{ type: "union", value: [{ type: "string" }, obj] }, null, false],
    [{ type: "record", keys: { type: "string" }, values: { fieldType: { type: "boolean" }, optional: false } }, { x: true, y: 1 }, false],
  ];
  for (const [v, value, expected] of cases) {
    assert.equal(surelyMatchesValue(v, value, idTable), expected, JSON.stringify(value));
    // Twice: a shared part's pass is kept, and must not make a failing value pass.
    assert.equal(surelyMatchesValue(v, value, idTable), expected, `${JSON.stringify(value)}, again`);
    if (expected) assert.equal(check(v, jsonToConvex(JSON.parse(resultText(value))), "", idTable), null);
  }
});

test("a list made of a long shared list's items matches only where every item it holds does", () => {
  const idTable = () => null;
  const item = { type: "object", value: { n: { fieldType: { type: "number" }, optional: false } } };
  const list = { type: "array", value: item };
  const good = shared(Array.from({ length: 60 }, (_, n) => ({ n })));
  // One item of the shared list fails: a run of the others still passes, one holding it does not.
  const mixed = shared(Array.from({ length: 60 }, (_, n) => (n === 50 ? { n: "x" } : { n })));
  const cases = [
    ["less one", good.filter((_, k) => k !== 7), true],
    ["with an own item that fails", [...good.slice(0, 40), { n: "y" }, ...good.slice(40)], false],
    ["a run clear of the failing item", mixed.slice(0, 45), true],
    ["a run holding the failing item", mixed.filter((_, k) => k !== 3), false],
    ["the failing item alone after a run", [...mixed.slice(0, 30), mixed[50]], false],
  ];
  for (const [name, value, expected] of cases) {
    assert.equal(surelyMatchesValue(list, value, idTable), expected, name);
    assert.equal(surelyMatchesValue(list, value, idTable), expected, `${name}, again`);
  }
});

test("a shared value is frozen all the way down, and one holding bytes is not shared", () => {
  const value = shared({ a: [{ b: { c: 1 } }] });
  assert.ok(Object.isFrozen(value) && Object.isFrozen(value.a) && Object.isFrozen(value.a[0].b));
  assert.equal(frozenValue(convexToJson({ a: [new ArrayBuffer(1)] })), null);
});

test("a shared value made from its text is the value the text stands for, frozen all the way down", () => {
  const frozenDown = (x) => x === null || typeof x !== "object" || (Object.isFrozen(x) && isSharedFrozen(x) && Object.values(x).every(frozenDown));
  // Each as a text: those with an encoded value or a "__proto__" key are not their own value once parsed.
  const cases = [
    ["plain JSON", { a: [1, "x", null, true, { b: { c: -1.5 } }], d: {} }],
    ["a string holding a mark like a key's", { s: '"$integer"', t: "__proto__" }],
    ["a big integer", { n: 5n, list: [1n] }],
    ["a special float", { f: -0, g: [NaN] }],
    ["a long list of objects", Array.from({ length: 40 }, (_, i) => ({ i }))],
  ];
  for (const [name, value] of cases) {
    const text = JSON.stringify(convexToJson(value));
    const made = frozenValueOfText(text);
    assert.deepStrictEqual(made.value, value, name);
    assert.ok(frozenDown(made.value), `${name}: frozen all the way down`);
    assert.equal(libraryText(made.value), text, `${name}: written back as the same text`);
  }
  const protoText = '{"__proto__":{"a":1},"b":2}';
  const proto = frozenValueOfText(protoText).value;
  const library = jsonToConvex(JSON.parse(protoText));
  // The library sets the prototype from such a key: no field of that name, and the key's fields inherited.
  for (const [name, of] of [["own fields", Object.keys], ["inherited a", (x) => x.a], ["own __proto__", (x) => Object.hasOwn(x, "__proto__")]]) {
    assert.deepEqual(of(proto), of(library), `a __proto__ key is read as the library reads it: ${name}`);
  }
  assert.equal(frozenValueOfText('{"a":{"$bytes":"AQ=="}}'), null, "bytes are never shared");
});

let backend;
const clients = [];
before(async () => (backend = await startBackend({ functionsDir: path.join(here, "fixtures", "sharing") })));
after(async () => {
  for (const c of clients) await c.close();
  await backend?.stop();
});
const connect = () => {
  const c = client(backend.url);
  clients.push(c);
  return c;
};

test("functions sharing a nested result cannot change it for each other", async () => {
  const [a, b] = [connect(), connect()];
  await a.mutation("board:add", { board: "x", text: "one" });
  await a.mutation("board:add", { board: "x", text: "two" });
  const views = [a, b].map((c) => watch(c, "board:tamper", { board: "x" }));
  for (const view of views) {
    const { through, shared: seen } = await until(async () => view.latest(), (v) => v !== undefined);
    assert.deepEqual(through, [], "every change is refused");
    assert.deepEqual(seen.notes.map((n) => n.text), ["one", "two"]);
    assert.deepEqual(seen.notes[0].tags, ["ONE", "t"]);
    assert.equal(seen.notes[0].at.n, 0);
    assert.equal(seen.board, "x");
  }
});

test("a result built on a shared part follows each new version of it, as the library would write it", async () => {
  const [a, b] = [connect(), connect()];
  const lists = [a, b].map((c, i) => watch(c, "board:mine", { board: "y", viewer: `v${i}` }));
  await until(async () => lists.map((l) => l.latest()), (v) => v.every((x) => x !== undefined));
  for (const text of ["v0", "v1", "v2"]) {
    await a.mutation("board:add", { board: "y", text });
    const n = Number(text.slice(1)) + 1;
    for (const [i, list] of lists.entries()) {
      const got = await until(async () => list.latest(), (v) => v.notes.length === n);
      assert.deepEqual(
        got.notes.map((x) => [x.note.text, x.seen, x.note.tags[0]]),
        ["v0", "v1", "v2"].slice(0, n).map((t) => [t, t === `v${i}`, t.toUpperCase()]),
      );
      // The fields in the library's order; the one left undefined is not written.
      assert.deepEqual(Object.keys(got), ["board", "notes", "viewer"]);
      assert.deepEqual(Object.keys(got.notes[0]), ["note", "seen", "zero"]);
      assert.deepEqual(Object.keys(got.notes[0].note), ["_id", "at", "tags", "text"]);
    }
  }
});

test("a live query whose result of shared parts fails its validator fails as the library's check says", async () => {
  const c = connect();
  await c.mutation("board:add", { board: "z", text: "a note long enough to be kept and posted by number" });
  // Another viewer first, so that the notes' texts are kept and numbered before the failing run.
  const other = watch(c, "board:mine", { board: "z", viewer: "w" });
  await until(async () => other.latest(), (v) => v !== undefined);
  const failure = await new Promise((resolve) => {
    const off = c.onUpdate("board:mislabelled", { board: "z" }, () => resolve(null), (e) => resolve(e));
    setTimeout(() => {
      off();
      resolve("no answer");
    }, 5000);
  });
  assert.ok(failure instanceof Error, `failed: ${failure}`);
  assert.match(failure.message, /ReturnsValidationError/);
  assert.match(failure.message, /Value does not match validator/);
  assert.match(failure.message, /a note long enough/, "the message quotes the value as written whole");
  assert.ok(!failure.message.includes("\u0001"), "no mark of a pieced text");
});
