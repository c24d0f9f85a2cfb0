// Savepoints inside one transaction: a rolled-back step leaves neither rows nor
// recorded writes behind (the writes decide which live queries re-run).
import { test } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, mkdtempSync, rmSync, statSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { bundle } from "./helpers.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const url = await bundle([path.join(here, "..", "src", "storage.ts"), path.join(here, "..", "src", "keys.ts")], "kivo-store-test");
const { Store } = await import(url("storage"));
const { encodeKey, prefixEnd, indexKey } = await import(url("keys"));
const { jsonToConvex } = await import("convex/values");

function withStore(fn) {
  const dir = mkdtempSync(path.join(os.tmpdir(), "kivo-store-"));
  const store = new Store(path.join(dir, "db.sqlite3"));
  try {
    store.applySchema([{ tableName: "notes", indexes: [] }]);
    return fn(store);
  } finally {
    store.close();
    rmSync(dir, { recursive: true, force: true });
  }
}

/** What a commit reports, by body: before -> after (null when absent). */
const summary = (writes) =>
  Object.fromEntries(writes.map((w) => [w.after?.body ?? w.before?.body, `${w.before?.body ?? null}->${w.after?.body ?? null}`]));

const cases = [
  {
    name: "a failed step after a good one keeps only the good one's writes",
    run(store) {
      const kept = store.insert("notes", { body: "a" });
      const sp = store.savepoint();
      store.replace("notes", kept, { ...kept, body: "a2" });
      store.insert("notes", { body: "b" });
      store.rollbackSavepoint(sp);
    },
    writes: { a: "null->a" },
    rows: ["a"],
  },
  {
    name: "a released inner step belongs to its outer one and goes when the outer one is rolled back",
    run(store) {
      store.insert("notes", { body: "kept" });
      const outer = store.savepoint();
      store.insert("notes", { body: "x" });
      const inner = store.savepoint();
      store.insert("notes", { body: "y" });
      store.releaseSavepoint(inner);
      store.rollbackSavepoint(outer);
    },
    writes: { kept: "null->kept" },
    rows: ["kept"],
  },
  {
    name: "a rolled-back inner change to a document leaves the outer change in place",
    run(store) {
      const doc = store.insert("notes", { body: "v1" });
      store.commit();
      store.begin();
      const outer = store.savepoint();
      const v2 = { ...doc, body: "v2" };
      store.replace("notes", doc, v2);
      const inner = store.savepoint();
      store.replace("notes", v2, { ...doc, body: "v3" });
      store.rollbackSavepoint(inner);
      store.releaseSavepoint(outer);
    },
    writes: { v2: "v1->v2" },
    rows: ["v2"],
  },
  {
    name: "rolling back an outer step restores what it found, through a released inner change",
    run(store) {
      const p0 = store.insert("notes", { body: "p0" });
      const outer = store.savepoint();
      const p1 = { ...p0, body: "p1" };
      store.replace("notes", p0, p1);
      const inner = store.savepoint();
      store.replace("notes", p1, { ...p0, body: "p2" });
      store.releaseSavepoint(inner);
      store.rollbackSavepoint(outer);
    },
    writes: { p0: "null->p0" },
    rows: ["p0"],
  },
  {
    name: "rolling back an outer step undoes inner steps still open",
    run(store) {
      const outer = store.savepoint();
      store.insert("notes", { body: "x" });
      store.savepoint();
      store.insert("notes", { body: "y" });
      store.rollbackSavepoint(outer);
      store.insert("notes", { body: "z" });
    },
    writes: { z: "null->z" },
    rows: ["z"],
  },
];

for (const c of cases) {
  test(`savepoints: ${c.name}`, () =>
    withStore((store) => {
      store.begin();
      c.run(store);
      const { writes } = store.commit();
      assert.deepEqual(summary(writes), c.writes);
      const rows = store.scan("notes.by_creation_time", null, null, false, 100).map((r) => JSON.parse(r.json).body);
      assert.deepEqual(rows, c.rows);
    }));
}

test("savepoints: releasing a step while one opened inside it is still open is refused", () =>
  withStore((store) => {
    store.begin();
    const outer = store.savepoint();
    store.savepoint();
    assert.throws(() => store.releaseSavepoint(outer), /must finish before/);
    store.rollback();
  }));

test("an index added to a table that already has documents is filled from all of them", () =>
  withStore((store) => {
    store.begin();
    for (let i = 0; i < 2500; i++) store.insert("notes", { body: `n${i}`, even: i % 2 === 0 });
    store.commit();
    store.applySchema([{ tableName: "notes", indexes: [{ indexDescriptor: "by_even", fields: ["even"] }] }]);
    const evens = store.scan("notes.by_even", encodeKey([true]), prefixEnd(encodeKey([true])), false, 5000).map((r) => JSON.parse(r.json).body);
    assert.equal(evens.length, 1250);
    assert.deepEqual(evens.slice(0, 2), ["n0", "n2"]);
  }));

test("a database written by the earlier layout opens, reads, and takes new writes and indexes", () => {
  const dir = mkdtempSync(path.join(os.tmpdir(), "kivo-store-"));
  const file = path.join(dir, "db.sqlite3");
  // Written by the store before ids began with their creation time, while documents had an
  // index by table: 30 notes, a person, and a value of every kind under two indexes.
  copyFileSync(path.join(here, "fixtures", "store-before.sqlite3"), file);
  const store = new Store(file);
  try {
    store.applySchema([
      { tableName: "notes", indexes: [{ indexDescriptor: "by_tag", fields: ["tag"] }, { indexDescriptor: "by_body", fields: ["body"] }] },
      { tableName: "people", indexes: [] },
      { tableName: "values", indexes: [{ indexDescriptor: "by_v", fields: ["v"] }, { indexDescriptor: "by_nested", fields: ["o.v"] }] },
    ]);
    // Every stored key is the one the current code makes for its document, so every range finds what it did.
    for (const [ix, fields] of [["values.by_v", ["v"]], ["values.by_nested", ["o.v"]], ["values.by_creation_time", []], ["notes.by_tag", ["tag"]]]) {
      const rows = store.scan(ix, null, null, false, 1000);
      assert.ok(rows.length >= 30, ix);
      for (const r of rows) assert.deepEqual(r.k, indexKey(jsonToConvex(JSON.parse(r.json)), fields), `${ix}: ${r.json}`);
    }
    const all = store.scan("notes.by_creation_time", null, null, false, 100).map((r) => JSON.parse(r.json));
    assert.equal(all.length, 30);
    assert.equal(store.tableOfId(all[0]._id), "notes");
    assert.equal(store.get(all[5]._id).body, "note 5");
    const red = store.scan("notes.by_tag", encodeKey(["red"]), prefixEnd(encodeKey(["red"])), false, 100);
    assert.equal(red.length, 10);
    const byBody = store.scan("notes.by_body", encodeKey(["note 29"]), prefixEnd(encodeKey(["note 29"])), false, 100);
    assert.deepEqual(byBody.map((r) => JSON.parse(r.json)._id), [all[29]._id]);
    assert.equal(store.appliedMutation("session-1", 7).result, JSON.stringify("done"));
    assert.equal(store.count("people"), 1);

    store.begin();
    const added = store.insert("notes", { body: "new", tag: "red" });
    store.commit();
    assert.equal(store.tableOfId(added._id), "notes");
    const after = store.scan("notes.by_creation_time", null, null, false, 100).map((r) => JSON.parse(r.json)._id);
    assert.deepEqual(after, [...all.map((d) => d._id), added._id], "creation order holds across old and new documents");
    assert.equal(store.scan("notes.by_tag", encodeKey(["red"]), prefixEnd(encodeKey(["red"])), false, 100).length, 11);
  } finally {
    store.close();
    rmSync(dir, { recursive: true, force: true });
  }
});

test("the write-ahead log is grown to its working size at open, and the padding never reaches the database", () => {
  const dir = mkdtempSync(path.join(os.tmpdir(), "kivo-store-"));
  const file = path.join(dir, "db.sqlite3");
  try {
    for (let round = 0; round < 2; round++) {
      const store = new Store(file);
      assert.ok(statSync(`${file}-wal`).size > 3 << 20, `log size at open ${round}`);
      store.applySchema([{ tableName: "notes", indexes: [] }]);
      store.begin();
      store.insert("notes", { body: `n${round}` });
      store.commit();
      const tables = store.db.prepare("SELECT name FROM sqlite_master WHERE type = 'table'").all().map((r) => r.name);
      assert.ok(!tables.includes("log_reserve"), tables.join());
      assert.deepEqual(store.scan("notes.by_creation_time", null, null, false, 10).map((r) => JSON.parse(r.json).body), round ? ["n0", "n1"] : ["n0"]);
      store.close();
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

const { convexToJson } = await import("convex/values");
const bytes = (...b) => new Uint8Array(b).buffer;
const stored = [
  { name: "plain fields, written sorted", doc: { z: "last", a: 1, m: true, n: null } },
  { name: "nested objects and arrays", doc: { list: [3, "x", { b: 2, a: [false] }], meta: { rank: 2.5, tags: [] } } },
  { name: "special floats", doc: { nan: NaN, inf: Infinity, minf: -Infinity, negZero: -0 } },
  { name: "an integer and bytes", doc: { big: 12345678901234n, raw: bytes(0, 255, 7) } },
  { name: "field names the library writes itself", doc: { "with space": 1, "dash-ed": "ok", "9lead": [0], $$x: undefined } },
  { name: "text needing escapes", doc: { body: 'quote " backslash \\ line\nend \u2028 \ud83d\ude00' } },
];

for (const c of stored) {
  test(`a document is stored as the library writes it: ${c.name}`, () =>
    withStore((store) => {
      const fields = Object.fromEntries(Object.entries(c.doc).filter(([, v]) => v !== undefined));
      store.begin();
      const doc = store.insert("notes", fields);
      const replaced = { ...doc, extra: [1, { y: 2 }] };
      store.commit();
      assert.equal(store.getRaw(doc._id).json, JSON.stringify(convexToJson(doc)));
      store.begin();
      store.replace("notes", doc, replaced);
      store.commit();
      assert.equal(store.getRaw(doc._id).json, JSON.stringify(convexToJson(replaced)));
    }));
}

test("a field name the library refuses is refused as it says", () =>
  withStore((store) => {
    store.begin();
    assert.throws(() => store.insert("notes", { ünï: 1 }), /non-control ASCII/);
    store.rollback();
  }));

test("replaced documents keep exactly one index row per index, at their current key", () =>
  withStore((store) => {
    const indexes = [
      { indexDescriptor: "by_tag", fields: ["tag"] },
      { indexDescriptor: "by_rank", fields: ["meta.rank", "tag"] },
      { indexDescriptor: "by_list", fields: ["list"] },
    ];
    store.applySchema([{ tableName: "notes", indexes }]);
    store.begin();
    let docs = [store.insert("notes", { tag: "a", meta: { rank: 1 }, list: [1] }), store.insert("notes", { tag: "b", list: [2] })];
    store.commit();
    // Each step: document 0 and 1 patched with these fields (undefined drops a field).
    const steps = [
      [{ body: "unindexed" }, { body: "unindexed" }],
      [{ tag: "c" }, { tag: "b" }],
      [{ meta: { rank: 2 } }, { meta: { rank: 1 } }],
      [{ meta: { rank: NaN } }, { tag: undefined }],
      [{ meta: { rank: NaN } }, { tag: -0 }],
      [{ meta: { rank: 0 } }, { tag: 0 }],
      [{ list: [1, 2] }, { list: [2] }],
      [{ list: [1, 2], tag: 1n }, { list: undefined, tag: bytes(1) }],
    ];
    for (const [i, step] of steps.entries()) {
      store.begin();
      docs = docs.map((d, j) => {
        const next = { ...d, ...step[j] };
        for (const [k, v] of Object.entries(step[j])) if (v === undefined) delete next[k];
        store.replace("notes", d, next);
        return next;
      });
      store.commit();
      for (const { indexDescriptor, fields } of [{ indexDescriptor: "by_creation_time", fields: [] }, ...indexes]) {
        const rows = store.scan(`notes.${indexDescriptor}`, null, null, false, 100).map((r) => r.k.toString("hex")).sort();
        const want = docs.map((d) => indexKey(d, fields).toString("hex")).sort();
        assert.deepEqual(rows, want, `step ${i}, ${indexDescriptor}`);
      }
    }
  }));
