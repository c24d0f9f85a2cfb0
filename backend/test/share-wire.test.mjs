// What a share tells a worker in two bits per task: the pool's thread holds the reads,
// or the list of shared parts, that this worker sent last for the task. Both ends note
// every result; a bit is set only where the caller's key is the one last sent.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { bundle } from "./helpers.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const url = await bundle([path.join(here, "..", "src", "runtime", "shareWire.ts")], "kivo-share-wire-test");
const { LastKeys, READS_HELD, USES_HELD } = await import(url("shareWire"));

test("a bit is set only for the key this worker last sent for that task", () => {
  // Each case: results noted in order, then the caller's keys for task 1, and the bits.
  const cases = [
    { name: "nothing sent yet", noted: [], reads: "r1", uses: "u1", bits: 0 },
    { name: "both as last sent", noted: [[1, { readsKey: "r1", usesKey: "u1" }]], reads: "r1", uses: "u1", bits: READS_HELD | USES_HELD },
    { name: "caller holds an older key", noted: [[1, { readsKey: "r1", usesKey: "u1" }], [1, { readsKey: "r2", usesKey: "u2" }]], reads: "r1", uses: "u1", bits: 0 },
    { name: "reads left out keep the last key", noted: [[1, { readsKey: "r1", usesKey: "u1" }], [1, { usesKey: "u2" }]], reads: "r1", uses: "u2", bits: READS_HELD | USES_HELD },
    { name: "a run that used no shared parts", noted: [[1, { readsKey: "r1", usesKey: "u1" }], [1, { readsKey: "r1" }]], reads: "r1", uses: "u1", bits: READS_HELD },
    { name: "another task's keys", noted: [[2, { readsKey: "r1", usesKey: "u1" }]], reads: "r1", uses: "u1", bits: 0 },
    { name: "the caller holds none", noted: [[1, { readsKey: "r1", usesKey: "u1" }]], reads: null, uses: null, bits: 0 },
  ];
  for (const c of cases) {
    const pool = new LastKeys();
    const worker = new LastKeys();
    for (const [id, r] of c.noted) {
      pool.note(id, r);
      worker.note(id, r);
    }
    const bits = pool.held(1, c.reads, c.uses);
    assert.equal(bits, c.bits, c.name);
    // The worker reads back exactly the caller's keys for the bits set, and nothing else.
    assert.equal(worker.readsHeld(1, bits), bits & READS_HELD ? c.reads : undefined, c.name);
    assert.equal(worker.usesHeld(1, bits), bits & USES_HELD ? c.uses : undefined, c.name);
  }
});

test("after a reset neither end vouches for keys sent before it", () => {
  const keys = new LastKeys();
  keys.note(1, { readsKey: "r1", usesKey: "u1" });
  keys.clear();
  assert.equal(keys.held(1, "r1", "u1"), 0);
  assert.equal(keys.readsHeld(1, READS_HELD | USES_HELD), undefined);
});
