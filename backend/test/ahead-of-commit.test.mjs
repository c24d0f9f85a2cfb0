// Mutations commit on the writer thread before this thread hears of them, so a worker's
// snapshot may already hold a commit whose invalidation is still on its way. A result
// (or shared part) read at or after that commit holds it: the late news sends no run
// again, while one read before it runs again as always.
import { test } from "node:test";
import assert from "node:assert/strict";
import { liveWorld, loadLiveQueries, tick } from "./liveFixture.mjs";

const { LiveQueries, range } = await loadLiveQueries("kivo-ahead-of-commit-test");

const FIELDS = { by_space: ["space"] };
const pageReads = { docs: new Set(), ranges: [range("messages", "by_space", "a")] };
const message = (id) => ({ table: "messages", id, before: null, after: { _id: id, _creationTime: 1, space: "a" } });
const PART = JSON.stringify(["messages:page", { spaceId: "a" }]);

/** A member's list read at `readAt` while commit 3 was made but not yet heard of here; then its news. */
async function listReadAt(readAt, { shared }) {
  const w = liveWorld(LiveQueries, FIELDS, { forget: () => {} });
  const answer = async (run, ts) => {
    w.runs.splice(w.runs.indexOf(run), 1);
    const result = { ts, outcome: { ok: true, json: `"${ts}"` }, journal: null };
    if (shared) run.resolve({ ...result, reads: { docs: new Set(), ranges: [] }, shared: [{ key: PART, ts, reads: pageReads, digest: `v${ts}` }] });
    else run.resolve({ ...result, reads: pageReads });
    await tick();
  };
  const sub = w.live.subscribe("ada", "messages:list", { spaceId: "a" }, { tokenIdentifier: "ada" }, null);
  await answer(w.runs[0], 1n);
  // Commit 2 sends it to run; the worker reads at `readAt`, which may hold commit 3 already.
  w.commit(2n, [message("m2")]);
  assert.equal(w.runs.length, 1);
  await answer(w.runs[0], readAt);
  w.commit(3n, [message("m3")]);
  const ranAgain = w.runs.length > 0;
  while (w.runs.length) await answer(w.runs[0], 3n);
  return { ranAgain, good: w.live.consistentTs([sub], 0n), text: sub.resultText.parts.join("") };
}

test("news of a commit the result was read after sends no run again; read before it, it runs", async () => {
  for (const shared of [false, true]) {
    for (const { readAt, ranAgain } of [
      { readAt: 3n, ranAgain: false },
      { readAt: 2n, ranAgain: true },
    ]) {
      const name = `${shared ? "built on a shared part" : "its own reads"}, read at ${readAt}`;
      const got = await listReadAt(readAt, { shared });
      assert.equal(got.ranAgain, ranAgain, name);
      // Either way the member is shown the result that holds commit 3.
      assert.equal(got.good, 3n, name);
      assert.equal(got.text, '"3"', name);
    }
  }
});
