// The index of read ranges: a write reaches exactly the live queries whose reads it
// touches, however many others are filed, and a query let go of is reached no more.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { bundle } from "./helpers.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const url = await bundle([path.join(here, "..", "src", "sync", "readIndex.ts"), path.join(here, "..", "src", "keys.ts")], "kivo-read-index-test");
const { ReadIndex } = await import(url("readIndex"));
const { encodeKey, prefixEnd, indexKey } = await import(url("keys"));

const FIELDS = { by_space: ["space"], by_space_rank: ["space", "rank"], by_creation_time: [] };
const keyOf = (_table, index, doc) => indexKey(doc, FIELDS[index]);
const msg = (id, space, rank = 0, t = 1) => ({ _id: id, _creationTime: t, space, rank });
const key = (doc, index = "by_space") => keyOf("messages", index, doc);
/** A range over one space's messages, as an index range with an equality on the space reads it. */
const space = (name, index = "by_space") => ({ table: "messages", index, lo: encodeKey([name]), hi: prefixEnd(encodeKey([name])) });
const reads = (ranges, docs = []) => ({ ranges, docs: new Set(docs) });

function touchedBy(index, write) {
  const seen = new Set();
  index.touched(write, (owner) => seen.add(owner));
  return [...seen].sort();
}

test("a write reaches exactly the queries whose ranges or documents it touches", () => {
  const ix = new ReadIndex(keyOf);
  const a1 = msg("m1", "a", 1, 10);
  const a5 = msg("m5", "a", 5, 50);
  ix.add("list-a", reads([space("a")]));
  ix.add("list-b", reads([space("b")]));
  ix.add("ranked-a", reads([space("a", "by_space_rank")]));
  ix.add("all", reads([{ table: "messages", index: "by_creation_time", lo: Buffer.alloc(0), hi: Buffer.from([0xff]) }]));
  ix.add("one-doc", reads([], ["m1"]));
  ix.add("events", reads([{ table: "events", index: "by_creation_time", lo: Buffer.alloc(0), hi: Buffer.from([0xff]) }]));
  // A newest-first page that stopped at message 5: older messages are outside what it read.
  ix.add("latest-a", reads([{ table: "messages", index: "by_space_rank", lo: key(a5, "by_space_rank"), hi: prefixEnd(encodeKey(["a"])) }]));
  ix.add("empty", reads([{ table: "messages", index: "by_space", lo: encodeKey(["z"]), hi: encodeKey(["z"]) }]));
  const cases = [
    ["insert into a", { table: "messages", id: "m9", before: null, after: msg("m9", "a", 9, 90) }, ["all", "latest-a", "list-a", "ranked-a"]],
    ["insert into b", { table: "messages", id: "m8", before: null, after: msg("m8", "b") }, ["all", "list-b"]],
    ["an older message of a, below the page", { table: "messages", id: "m0", before: null, after: msg("m0", "a", 0, 5) }, ["all", "list-a", "ranked-a"]],
    ["a read document changes", { table: "messages", id: "m1", before: a1, after: { ...a1, body: "x" } }, ["all", "list-a", "one-doc", "ranked-a"]],
    ["a message moves from a to b", { table: "messages", id: "m2", before: msg("m2", "a", 7, 70), after: msg("m2", "b", 7, 70) }, ["all", "latest-a", "list-a", "list-b", "ranked-a"]],
    ["a deletion in b", { table: "messages", id: "m3", before: msg("m3", "b"), after: null }, ["all", "list-b"]],
    ["another table", { table: "events", id: "e1", before: null, after: { _id: "e1", _creationTime: 1 } }, ["events"]],
    ["a table nobody reads", { table: "notes", id: "n1", before: null, after: { _id: "n1", _creationTime: 1 } }, []],
    ["a space with a longer name sharing the prefix", { table: "messages", id: "m4", before: null, after: msg("m4", "ab") }, ["all"]],
  ];
  for (const [name, write, expected] of cases) assert.deepEqual(touchedBy(ix, write), expected, name);
});

test("a query let go of, or filed again with new reads, is reached only by its current reads", () => {
  const ix = new ReadIndex(keyOf);
  ix.add("q", reads([space("a")], ["d1"]));
  ix.add("other", reads([space("a")]));
  ix.add("q", reads([space("b")]));
  const intoA = { table: "messages", id: "m1", before: null, after: msg("m1", "a") };
  const intoB = { table: "messages", id: "m2", before: null, after: msg("m2", "b") };
  assert.deepEqual(touchedBy(ix, intoA), ["other"]);
  assert.deepEqual(touchedBy(ix, intoB), ["q"]);
  assert.deepEqual(touchedBy(ix, { table: "messages", id: "d1", before: null, after: msg("d1", "c") }), []);
  ix.remove("q");
  ix.remove("other");
  assert.deepEqual(touchedBy(ix, intoB), []);
  assert.deepEqual(ix.stats(), { watchedDocuments: 0, watchedRanges: 0 });
  assert.equal(ix.size, 0);
});

test("a write's cost does not grow with queries reading other conversations", () => {
  let keysCompared = 0;
  const counting = (t, i, d) => keyOf(t, i, d);
  const ix = new ReadIndex(counting);
  for (let i = 0; i < 10000; i++) ix.add(`q${i}`, reads([space(`space-${i}`)]));
  const realCompare = Buffer.compare;
  Buffer.compare = (a, b) => (keysCompared++, realCompare(a, b));
  try {
    assert.deepEqual(touchedBy(ix, { table: "messages", id: "m", before: null, after: msg("m", "space-77") }), ["q77"]);
  } finally {
    Buffer.compare = realCompare;
  }
  assert.ok(keysCompared <= 4, `compared the key with ${keysCompared} ranges`);
});

test("members reading one conversation's range are reached by one comparison, until the last lets go", () => {
  const ix = new ReadIndex(keyOf);
  const members = Array.from({ length: 100 }, (_, i) => `member-${String(i).padStart(3, "0")}`);
  for (const m of members) ix.add(m, reads([space("a"), space("a")]));
  const intoA = { table: "messages", id: "m1", before: null, after: msg("m1", "a") };
  let compared = 0;
  const realCompare = Buffer.compare;
  Buffer.compare = (a, b) => (compared++, realCompare(a, b));
  try {
    assert.deepEqual(touchedBy(ix, intoA), members);
  } finally {
    Buffer.compare = realCompare;
  }
  assert.ok(compared <= 2, `compared the key ${compared} times`);
  for (const m of members.slice(0, 99)) ix.remove(m);
  assert.deepEqual(touchedBy(ix, intoA), ["member-099"]);
  ix.remove("member-099");
  assert.deepEqual(touchedBy(ix, intoA), []);
  assert.deepEqual(ix.stats(), { watchedDocuments: 0, watchedRanges: 0 });
});

test("filing a query again with reads alike or different: it is reached by exactly what it read last", () => {
  const intoA = { table: "messages", id: "m1", before: null, after: msg("m1", "a") };
  const intoB = { table: "messages", id: "m2", before: null, after: msg("m2", "b") };
  const docWrite = (id) => ({ table: "notes", id, before: null, after: { _id: id, _creationTime: 1 } });
  const first = () => reads([space("a")], ["d1"]);
  const cases = [
    // [name, the reads filed second, writes that reach the query, writes that do not]
    ["the same read set again", null, [intoA, docWrite("d1")], [intoB]],
    ["an equal copy", first(), [intoA, docWrite("d1")], [intoB]],
    ["another range of the same length", reads([space("b")], ["d1"]), [intoB, docWrite("d1")], [intoA]],
    ["the same range, another document", reads([space("a")], ["d2"]), [intoA, docWrite("d2")], [docWrite("d1")]],
    ["one more document", reads([space("a")], ["d1", "d2"]), [intoA, docWrite("d1"), docWrite("d2")], [intoB]],
    ["the same range in another table", reads([{ ...space("a"), table: "events" }], ["d1"]), [{ table: "events", id: "e1", before: null, after: { _id: "e1", _creationTime: 1, space: "a" } }, docWrite("d1")], [intoA]],
    ["a range ending elsewhere", reads([{ ...space("a"), hi: encodeKey(["a"]) }], ["d1"]), [docWrite("d1")], [intoA]],
    ["nothing", reads([]), [], [intoA, docWrite("d1")]],
  ];
  for (const [name, second, reaching, missing] of cases) {
    const ix = new ReadIndex(keyOf);
    const once = first();
    ix.add("q", once);
    ix.add("q", second ?? once);
    for (const w of reaching) assert.deepEqual(touchedBy(ix, w), ["q"], `${name}: ${w.id} reaches it`);
    for (const w of missing) assert.deepEqual(touchedBy(ix, w), [], `${name}: ${w.id} does not`);
    ix.remove("q");
    assert.deepEqual(ix.stats(), { watchedDocuments: 0, watchedRanges: 0 }, `${name}: let go of whole`);
  }
});

test("an update that leaves a document where it was in an index meets that index's ranges once", () => {
  const ix = new ReadIndex(keyOf);
  const members = Array.from({ length: 50 }, (_, i) => `member-${i}`);
  for (const m of members) ix.add(m, reads([space("a"), space("a", "by_space_rank")]));
  const a1 = msg("m1", "a", 1, 10);
  const cases = [
    ["a field no index holds", { ...a1, body: "x" }, 2],
    ["the rank, which one index holds", { ...a1, rank: 2 }, 3],
    ["to another space", { ...a1, space: "b" }, 2],
  ];
  for (const [name, after, comparisons] of cases) {
    const visits = new Map();
    let compared = 0;
    const realCompare = Buffer.compare;
    Buffer.compare = (a, b) => (compared++, realCompare(a, b));
    try {
      ix.touched({ table: "messages", id: "m1", before: a1, after }, (owner) => visits.set(owner, (visits.get(owner) ?? 0) + 1));
    } finally {
      Buffer.compare = realCompare;
    }
    assert.deepEqual([...visits.keys()].sort(), [...members].sort(), name);
    // Each owner once per range the document stands in, before or after the write.
    assert.ok([...visits.values()].every((n) => n <= comparisons), `${name}: ${[...new Set(visits.values())]} visits each`);
    assert.equal(compared, 2 * comparisons, `${name}: compared ${compared} times`);
  }
});

test("filing a query of many ranges again, some kept, some moved, reordered or read twice: it is reached by exactly what it read last", () => {
  const spaces = (names) => names.map((n) => space(n));
  const into = (n) => ({ table: "messages", id: `m-${n}`, before: null, after: msg(`m-${n}`, n) });
  const docWrite = (id) => ({ table: "notes", id, before: null, after: { _id: id, _creationTime: 1 } });
  const first = ["a", "b", "c", "d", "e"];
  const cases = [
    // [name, the spaces read second, the documents read second]
    ["one range moved", ["a", "b", "x", "d", "e"], ["d1"]],
    ["the first one gone", ["b", "c", "d", "e"], ["d1"]],
    ["one more at the front", ["x", "a", "b", "c", "d", "e"], ["d1"]],
    ["the same ranges reversed", ["e", "d", "c", "b", "a"], ["d1"]],
    ["two swapped, one read twice", ["b", "a", "c", "c", "d", "e"], ["d1", "d2"]],
    ["all new", ["v", "w", "x"], []],
    ["a shorter set, out of step", ["d", "a"], ["d2"]],
  ];
  for (const [name, second, docs] of cases) {
    const ix = new ReadIndex(keyOf);
    ix.add("q", reads(spaces(first), ["d1", "d3"]));
    // Another reader of the same ranges keeps them filed whatever happens to q's.
    ix.add("other", reads(spaces(first), ["d1"]));
    ix.add("q", reads(spaces(second), docs));
    const expect = (n, what) => assert.deepEqual(touchedBy(ix, what), [...(first.includes(n) || n === "d1" ? ["other"] : []), ...(second.includes(n) || docs.includes(n) ? ["q"] : [])].sort(), `${name}: ${n}`);
    for (const n of ["a", "b", "c", "d", "e", "v", "w", "x"]) expect(n, into(n));
    for (const id of ["d1", "d2", "d3"]) expect(id, docWrite(id));
    assert.deepEqual(ix.stats(), { watchedDocuments: new Set(["d1", ...docs]).size, watchedRanges: first.length + new Set(second).size }, `${name}: counted`);
    ix.remove("other");
    for (const n of first.filter((n) => !second.includes(n))) assert.deepEqual(touchedBy(ix, into(n)), [], `${name}: ${n} let go of`);
    ix.remove("q");
    assert.deepEqual(ix.stats(), { watchedDocuments: 0, watchedRanges: 0 }, `${name}: let go of whole`);
    assert.deepEqual(touchedBy(ix, into("a")), [], `${name}: nothing left`);
  }
});
