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

test("a result handed over is taken as computed here, at its own snapshot; it never replaces a newer one", async () => {
  const sharing = new SharedResults();
  const KEY = JSON.stringify(["board:common", { board: "a" }]);
  const taken = async () => {
    const e = exec();
    let ran = false;
    const answer = await sharing.query(e, KEY, async () => ((ran = true), '"mine"'));
    return { json: answer.json, ran, uses: e.shared.map((u) => [u.ts, u.reads === null]) };
  };
  sharing.snapshot = 5n;
  sharing.give(KEY, 4n, '"given at 4"');
  assert.deepEqual(await taken(), { json: '"given at 4"', ran: false, uses: [[4n, true]] }, "listed at the version handed over, not computed");
  // Computed here at 6, then an older version handed over late: the newer stays.
  sharing.forget([KEY]);
  sharing.snapshot = 6n;
  assert.deepEqual((await taken()).json, '"mine"');
  sharing.give(KEY, 5n, '"given at 5"');
  assert.deepEqual(await taken(), { json: '"mine"', ran: false, uses: [[6n, true]] });
  sharing.give(KEY, 7n, '"given at 7"');
  assert.equal((await taken()).json, '"given at 7"');
});
