// Index range reads: bounds, order and limits, over rows written, replaced and removed
// (committed or still in the open transaction), for every limit a caller may ask.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { bundle } from "./helpers.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const url = await bundle([path.join(here, "..", "src", "storage.ts"), path.join(here, "..", "src", "keys.ts")], "kivo-index-scans-test");
const { Store } = await import(url("storage"));
const { encodeKey, prefixEnd } = await import(url("keys"));

const IX = "notes.by_tag";
const prefix = (tag) => encodeKey([tag]);
const under = (tag) => [prefix(tag), prefixEnd(prefix(tag))];

/**
 * a1..a5, b1..b3, c1, c2 in that order; then b2 removed, a3 moved to tag c, a1's body
 * edited to "a1+" (its keys stay), and b1 moved to tag z and back. With `commit` false
 * the changes stay in the open transaction.
 */
function withNotes(commit, fn) {
  const dir = mkdtempSync(path.join(os.tmpdir(), "kivo-scans-"));
  const store = new Store(path.join(dir, "db.sqlite3"));
  try {
    store.applySchema([{ tableName: "notes", indexes: [{ indexDescriptor: "by_tag", fields: ["tag"] }] }]);
    store.begin();
    const docs = {};
    for (const [tag, n] of [["a", 5], ["b", 3], ["c", 2]]) for (let i = 1; i <= n; i++) docs[`${tag}${i}`] = store.insert("notes", { tag, body: `${tag}${i}` });
    store.commit();
    store.begin();
    store.remove("notes", docs.b2);
    store.replace("notes", docs.a3, { ...docs.a3, tag: "c" });
    store.replace("notes", docs.a1, { ...docs.a1, body: "a1+" });
    const away = { ...docs.b1, tag: "z" };
    store.replace("notes", docs.b1, away);
    store.replace("notes", away, docs.b1);
    if (commit) {
      store.commit();
      return fn(store);
    }
    try {
      return fn(store);
    } finally {
      store.rollback();
    }
  } finally {
    store.close();
    rmSync(dir, { recursive: true, force: true });
  }
}

const bodies = (rows) => rows.map((r) => JSON.parse(r.json).body);

// Index order: by tag, then by creation (a3, moved to c, is the oldest there).
const cases = [
  { name: "a tag's rows, oldest first", lo: under("b")[0], hi: under("b")[1], desc: false, limit: 10, want: ["b1", "b3"] },
  { name: "a tag's rows, newest first", lo: under("b")[0], hi: under("b")[1], desc: true, limit: 10, want: ["b3", "b1"] },
  { name: "a moved row under its new tag, by its creation", lo: under("c")[0], hi: under("c")[1], desc: false, limit: 10, want: ["a3", "c1", "c2"] },
  { name: "the first of a tag", lo: under("a")[0], hi: under("a")[1], desc: false, limit: 1, want: ["a1+"] },
  { name: "the first two of a tag", lo: under("a")[0], hi: under("a")[1], desc: false, limit: 2, want: ["a1+", "a2"] },
  { name: "three of a tag, past the moved one", lo: under("a")[0], hi: under("a")[1], desc: false, limit: 3, want: ["a1+", "a2", "a4"] },
  { name: "the last of a tag", lo: under("a")[0], hi: under("a")[1], desc: true, limit: 1, want: ["a5"] },
  { name: "the last two of a tag", lo: under("a")[0], hi: under("a")[1], desc: true, limit: 2, want: ["a5", "a4"] },
  { name: "nothing at limit 0", lo: under("a")[0], hi: under("a")[1], desc: false, limit: 0, want: [] },
  { name: "the upper bound is left out", lo: prefix("a"), hi: prefix("c"), desc: false, limit: 100, want: ["a1+", "a2", "a4", "a5", "b1", "b3"] },
  { name: "the whole index", lo: null, hi: null, desc: false, limit: 100, want: ["a1+", "a2", "a4", "a5", "b1", "b3", "a3", "c1", "c2"] },
  { name: "the whole index, newest first, cut short", lo: null, hi: null, desc: true, limit: 4, want: ["c2", "c1", "a3", "b3"] },
  { name: "an empty range", lo: prefix("b"), hi: prefix("b"), desc: false, limit: 5, want: [] },
  { name: "a tag with no rows", lo: under("d")[0], hi: under("d")[1], desc: true, limit: 5, want: [] },
  { name: "a tag a row passed through", lo: under("z")[0], hi: under("z")[1], desc: false, limit: 5, want: [] },
  { name: "the table by creation", ix: "notes.by_creation_time", lo: null, hi: null, desc: false, limit: 100, want: ["a1+", "a2", "a3", "a4", "a5", "b1", "b3", "c1", "c2"] },
];

for (const commit of [true, false]) {
  const when = commit ? "committed" : "in the open transaction";
  test(`index scans, ${when}: bounds, order and limits`, () =>
    withNotes(commit, (store) => {
      for (const c of cases) assert.deepEqual(bodies(store.scan(c.ix ?? IX, c.lo, c.hi, c.desc, c.limit)), c.want, c.name);
      // The same limits again, in the other order of directions: each keeps its own.
      for (const c of [...cases].reverse()) assert.deepEqual(bodies(store.scan(c.ix ?? IX, c.lo, c.hi, c.desc, c.limit)), c.want, `${c.name}, again`);
    }));
}

test("index scans: every limit a caller asks for, past the ones read most", () =>
  withNotes(true, (store) => {
    const [lo, hi] = under("a");
    for (let limit = 1; limit <= 700; limit++) {
      const desc = limit % 2 === 0;
      const want = desc ? ["a5", "a4", "a2", "a1+"] : ["a1+", "a2", "a4", "a5"];
      assert.deepEqual(bodies(store.scan(IX, lo, hi, desc, limit)), want.slice(0, limit), `limit ${limit}`);
    }
  }));

test("index scans: replacements rolled back with their savepoint leave the rows where they were", () =>
  withNotes(true, (store) => {
    const [a2] = store.scan(IX, ...under("a"), false, 2).slice(1).map((r) => JSON.parse(r.json));
    store.begin();
    const saved = store.savepoint();
    const moved = { ...a2, tag: "b", body: "a2 in b" };
    store.replace("notes", a2, moved);
    store.replace("notes", moved, { ...moved, body: "a2 edited in b" });
    assert.deepEqual(bodies(store.scan(IX, ...under("b"), false, 10)), ["a2 edited in b", "b1", "b3"]);
    store.rollbackSavepoint(saved);
    store.commit();
    assert.deepEqual(bodies(store.scan(IX, ...under("a"), false, 10)), ["a1+", "a2", "a4", "a5"]);
    assert.deepEqual(bodies(store.scan(IX, ...under("b"), false, 10)), ["b1", "b3"]);
  }));
