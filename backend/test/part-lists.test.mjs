// A run's list of shared parts as a worker posts it (keys by number once sent) reads
// back on the pool's thread as the list the run made, across a worker starting over,
// and the key of a list never matches a list of another worker.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { bundle, throughPort } from "./helpers.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const url = await bundle([path.join(here, "..", "src", "runtime", "partLists.ts")], "kivo-part-lists-test");
const { PartNumbers, PartKeys } = await import(url("partLists"));

const reads = (id) => ({ docs: new Set([id]), ranges: [{ table: "t", index: "by_x", lo: Buffer.from([1, 2]), hi: Buffer.from([3]) }] });
const use = (key, ts, computed = false) => (computed ? { key, ts, reads: reads(`doc-${key}`), digest: `d-${key}` } : { key, ts, reads: null });
const plain = (uses) => uses.map((u) => ({ key: u.key, ts: u.ts, reads: u.reads && { docs: [...u.reads.docs], ranges: u.reads.ranges.map((r) => ({ ...r, lo: [...r.lo], hi: [...r.hi] })) }, digest: u.digest }));

/** Posts each wire list through a real port, as a worker does, and reads them back in order. */
async function roundTrip(numbers, lists) {
  const keys = new PartKeys();
  const sent = lists.map((uses) => numbers.list(uses).parts);
  const got = await throughPort(sent, (wire) => {
    keys.learn(wire);
    return keys.uses(wire);
  });
  return { got, sent };
}

const LISTS = [
  [use("railRows:spaces|u1", 5n, true), use("spaces:recent|s1", 4n), use("callers:inSpace|u1|s1", 3n)],
  [use("railRows:spaces|u1", 6n), use("spaces:recent|s1", 6n, true), use("callers:inSpace|u1|s1", 3n)],
  [use("spaces:recent|s2", 7n), use("callers:inSpace|u2|s2", 7n, true)],
  [use("railRows:spaces|u1", 8n), use("spaces:recent|s2", 7n), use("spaces:recent|s1", 8n)],
];

test("lists read back as made, each key sent once while the numbers last", async () => {
  const { got, sent } = await roundTrip(new PartNumbers(), LISTS);
  assert.deepEqual(got.map(plain), LISTS.map(plain));
  const keysSent = sent.flatMap((w) => w.newKeys ?? []);
  assert.deepEqual(keysSent, [...new Set(LISTS.flat().map((u) => u.key))]);
  assert.equal(sent[0].reset, true, "the first list starts the numbers");
  assert.ok(sent.slice(1).every((w) => w.reset === undefined));
});

test("past the bound the worker starts over, and the pool's thread with it", async () => {
  const numbers = new PartNumbers(4);
  const { got, sent } = await roundTrip(numbers, LISTS);
  assert.deepEqual(got.map(plain), LISTS.map(plain));
  // Four numbers: the third list's two new keys do not fit beside the first three.
  assert.deepEqual(
    sent.map((w) => w.reset === true),
    [true, false, true, false],
  );
});

test("the same numbers of another worker, or of one that started over, make another list key", () => {
  const a = new PartNumbers();
  const b = new PartNumbers();
  const key = (numbers, uses) => numbers.list(uses).key;
  assert.notEqual(key(a, [use("x", 1n)]), key(b, [use("y", 1n)]));
  assert.equal(key(a, [use("x", 1n)]), key(a, [use("x", 1n)]), "the same list, the same key");
  assert.notEqual(key(a, [use("x", 1n)]), key(a, [use("x", 2n)]), "another version, another key");
  assert.notEqual(key(a, [use("x", 1n), use("y", 1n)]), key(a, [use("y", 1n), use("x", 1n)]), "another order, another key");
  assert.notEqual(key(a, [use("x", 1n), use("y", 2n)]), key(a, [use("x", 2n), use("y", 1n)]), "versions swapped, another key");
  const small = new PartNumbers(1);
  const before = key(small, [use("x", 1n)]);
  small.list([use("z", 1n)]);
  assert.notEqual(key(small, [use("x", 1n)]), before);
});

test("a number never given is refused, not read as a key", () => {
  const keys = new PartKeys();
  assert.throws(() => keys.uses({ ids: new Uint32Array([0]), ts: new BigUint64Array([1n]) }), /never gave/);
});

test("lists naming a part at the same version share its use; another version, a computed one, or numbers started over do not", async () => {
  const numbers = new PartNumbers(3);
  const lists = [
    [use("a", 5n), use("b", 2n ** 40n + 1n)],
    [use("b", 2n ** 40n + 1n), use("a", 5n)],
    [use("a", 6n), use("b", 1n)],
    [use("a", 6n, true)],
    [use("a", 6n)],
    // Past the bound: the numbers start over, and 0 now names c.
    [use("c", 6n), use("d", 1n)],
  ];
  const { got } = await roundTrip(numbers, lists);
  assert.deepEqual(got.map(plain), lists.map(plain));
  assert.equal(got[1][1], got[0][0], "the same version of a: one object");
  assert.equal(got[1][0], got[0][1], "the same version of b, above 32 bits: one object");
  assert.notEqual(got[2][0], got[0][0], "another version of a");
  assert.notEqual(got[2][1], got[0][1], "another version of b, the same low word");
  assert.notEqual(got[3][0], got[2][0], "a computed use is its own");
  assert.equal(got[4][0], got[2][0], "and leaves the taken one as it was");
  assert.equal(got[4][0].reads, null);
  assert.equal(got[5][0].key, "c", "numbers started over never give back another key's use");
});

test("a kept part's slot gives its number as the key would, for these numbers only", async () => {
  // One slot per kept part, as a worker's shared results hold them, shared by every list naming it.
  const slots = new Map();
  const slotted = (lists) => lists.map((uses) => uses.map((u) => ({ ...u, slot: slots.get(u.key) ?? slots.set(u.key, { id: 0, numbering: null }).get(u.key) })));
  const cases = [
    ["numbers that last", () => new PartNumbers()],
    ["numbers that start over", () => new PartNumbers(4)],
  ];
  for (const [name, make] of cases) {
    slots.clear();
    const lists = slotted([...LISTS, ...LISTS]);
    const { got, sent } = await roundTrip(make(), lists);
    assert.deepEqual(got.map(plain), lists.map(plain), name);
    const { sent: unslotted } = await roundTrip(make(), [...LISTS, ...LISTS]);
    assert.deepEqual(sent.map((w) => [...w.ids]), unslotted.map((w) => [...w.ids]), `${name}: the numbers the keys give`);
  }
  // Slots noted by another worker's numbers name nothing here.
  const other = new PartNumbers();
  const lists = slotted([[use("z", 1n), use("y", 1n)], LISTS[0]]);
  other.list(lists[1]);
  const { got } = await roundTrip(new PartNumbers(), lists);
  assert.deepEqual(got.map(plain), lists.map(plain));
});
