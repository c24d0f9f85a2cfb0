// What a worker keeps of shared nested results within its bounds: results taken
// lately outlive those nobody took since, and a kept result is handed out unchanged.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { bundle } from "./helpers.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const url = await bundle([path.join(here, "..", "src", "runtime", "sharedResults.ts")], "kivo-shared-keep-test");
const { SharedResults } = await import(url("sharedResults"));

const exec = () => ({ kind: "query", reads: { docs: new Set(), ranges: [] }, shared: [], identityRead: false });

/** Takes `key` through `sharing`; says whether it had to be run. */
async function take(sharing, key, value = key) {
  let ran = false;
  const answer = await sharing.query(exec(), key, async () => {
    ran = true;
    return JSON.stringify(value);
  });
  assert.equal(answer.json, JSON.stringify(value));
  return ran;
}

test("past the bound, results taken since they were kept outlive those nobody took", async () => {
  const sharing = new SharedResults({ entries: 3, bytes: 1 << 20 });
  for (const k of ["a", "b", "c"]) assert.equal(await take(sharing, k), true);
  // "a" is the oldest, but taken again: "b" goes when "d" comes.
  assert.equal(await take(sharing, "a"), false);
  assert.equal(await take(sharing, "d"), true);
  assert.equal(sharing.size, 3);
  const kept = [];
  for (const k of ["a", "c", "d"]) if (!(await take(sharing, k))) kept.push(k);
  assert.deepEqual(kept, ["a", "c", "d"]);
  assert.equal(await take(sharing, "b"), true, "b was dropped and runs again");
});

test("when every kept result was taken, the bound still holds and the walk ends", async () => {
  const sharing = new SharedResults({ entries: 4, bytes: 1 << 20 });
  for (const k of ["a", "b", "c", "d"]) await take(sharing, k);
  for (const k of ["a", "b", "c", "d"]) assert.equal(await take(sharing, k), false);
  await take(sharing, "e");
  assert.equal(sharing.size, 4);
  // The byte bound as well: one big result pushes out what is needed, itself last.
  const small = new SharedResults({ entries: 100, bytes: 40 });
  for (const k of ["a", "b", "c"]) await take(small, k, "x".repeat(8));
  await take(small, "big", "y".repeat(30));
  assert.ok(small.size <= 2, `kept ${small.size}`);
  assert.equal(await take(small, "big", "y".repeat(30)), false, "the newest is kept while it fits");
});
