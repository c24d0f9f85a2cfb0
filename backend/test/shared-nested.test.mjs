// A kept part made of other kept parts (a member's rail row made of the space's parts):
// every run that takes it depends on those parts as well and lists them at the versions
// it was made from, and it is forgotten with any of them, never outliving what it holds.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { bundle } from "./helpers.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const url = await bundle([path.join(here, "..", "src", "runtime", "sharedResults.ts")], "kivo-shared-nested-test");
const { SharedResults } = await import(url("sharedResults"));

const exec = () => ({ kind: "query", reads: { docs: new Set(), ranges: [] }, shared: [], identityRead: false });
const listed = (run) => run.shared.map((u) => [u.key, u.ts, u.reads === null ? "taken" : "computed"]);

/** A part that reads `doc` and answers `value`; `counts` says how often it ran. */
const leaf = (sharing, counts, key, value, { identity = false } = {}) => async (caller) =>
  sharing.query(caller, key, async (child) => {
    counts[key] = (counts[key] ?? 0) + 1;
    child.reads.docs.add(`doc-${key}`);
    if (identity) child.identityRead = true;
    return JSON.stringify(value);
  });

/** The row: made of the parts `space` and `own`. */
function world() {
  const sharing = new SharedResults();
  const counts = {};
  let spaceValue = "hello";
  const own = leaf(sharing, counts, "own", { mark: 1 });
  const row = (caller, parts = { own }) =>
    sharing.query(caller, "row", async (child) => {
      counts.row = (counts.row ?? 0) + 1;
      const space = await leaf(sharing, counts, "space", spaceValue)(child);
      const mine = await parts.own(child);
      return JSON.stringify({ text: space.value(), mark: mine.value().mark });
    });
  return { sharing, counts, row, setSpace: (v) => (spaceValue = v) };
}

test("a run taking a part made of parts lists those parts too, at the versions it was made from", async () => {
  const w = world();
  w.sharing.snapshot = 5n;
  const first = exec();
  assert.deepEqual((await w.row(first)).value(), { text: "hello", mark: 1 });
  assert.deepEqual(listed(first).sort(), [["own", 5n, "computed"], ["row", 5n, "computed"], ["space", 5n, "computed"]]);
  assert.deepEqual(first.shared.find((u) => u.key === "space").reads.docs, new Set(["doc-space"]), "the inner part's reads go to the pool with it");
  assert.deepEqual(first.shared.find((u) => u.key === "row").reads.docs, new Set(), "the row's own reads are its own only");

  w.sharing.snapshot = 9n;
  const later = exec();
  assert.deepEqual((await w.row(later)).value(), { text: "hello", mark: 1 });
  assert.deepEqual(listed(later).sort(), [["own", 5n, "taken"], ["row", 5n, "taken"], ["space", 5n, "taken"]]);
  assert.deepEqual(w.counts, { row: 1, space: 1, own: 1 }, "nothing ran again");
});

test("a part forgotten takes every part made from it along, and only those", async () => {
  const w = world();
  await w.row(exec());
  // Another part made of `own` alone, and one made of nothing.
  const alone = () => w.sharing.query(exec(), "other", async (child) => JSON.stringify((await leaf(w.sharing, w.counts, "own", { mark: 1 })(child)).value()));
  await alone();
  await leaf(w.sharing, w.counts, "free", 1)(exec());

  w.setSpace("changed");
  w.sharing.forget(["space"]);
  assert.deepEqual((await w.row(exec())).value(), { text: "changed", mark: 1 }, "never the row of the space as it was");
  await alone();
  await leaf(w.sharing, w.counts, "free", 1)(exec());
  assert.deepEqual(w.counts, { row: 2, space: 2, own: 1, free: 1 }, "own and the parts made of it stay");

  w.sharing.forget(["own"]);
  await w.row(exec());
  await alone();
  assert.deepEqual(w.counts, { row: 3, space: 2, own: 2, free: 1 }, "forgetting own takes the row and the other part (own ran once for both)");
  assert.equal(w.sharing.size, 5);
});

test("a part made from an answer of the caller's own (it read who asks) is the caller's own too", async () => {
  const w = world();
  const own = leaf(w.sharing, w.counts, "own", { mark: 1 }, { identity: true });
  const run = exec();
  await w.row(run, { own });
  assert.ok(run.identityRead);
  assert.deepEqual(listed(run), [["space", 0n, "computed"]], "only the shared part is listed");
  assert.deepEqual(run.reads.docs, new Set(["doc-own"]), "the rest was read by the run itself");
  await w.row(exec(), { own });
  assert.equal(w.counts.row, 2, "the row is not kept");
});

test("past the bound, a part dropped takes the parts made from it along", async () => {
  const sharing = new SharedResults({ entries: 3, bytes: 1 << 20 });
  const counts = {};
  const row = (caller) =>
    sharing.query(caller, "row", async (child) => {
      counts.row = (counts.row ?? 0) + 1;
      return JSON.stringify((await leaf(sharing, counts, "space", 1)(child)).value());
    });
  await row(exec());
  // Two more parts nobody takes again: the first kept, `space`, is dropped to stay in bounds.
  await leaf(sharing, counts, "a", 1)(exec());
  await leaf(sharing, counts, "b", 1)(exec());
  assert.ok(sharing.size <= 3);
  await row(exec());
  assert.deepEqual([counts.row, counts.space], [2, 2], "the row was made again with the space's part");
});
