// The shared parts a run lists for the pool's thread: each part once, however often the
// run takes it and whichever way (by its key, by its call, or computing it), and every
// run its own list, even where runs take their parts in turns.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { bundle } from "./helpers.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const url = await bundle([path.join(here, "..", "src", "runtime", "sharedResults.ts")], "kivo-shared-listed-test");
const { SharedResults, sharedKey } = await import(url("sharedResults"));

const newRun = () => ({ kind: "query", reads: { docs: new Set(), ranges: [] }, shared: [], identityRead: false, calls: null });
const keyOf = (part) => sharedKey("parts:get", { part });

/** One step of a run: `part` taken through `how` ("query": by key, running it when none is kept; "call": by function and arguments). */
async function step(sharing, run, how, part) {
  if (how === "call") return sharing.takeCall(run, "parts:get", { part });
  return (await sharing.query(run, keyOf(part), async () => JSON.stringify({ part }))).value();
}

/** Which run takes which part how, in order: [run, how, part]. */
const CASES = [
  ["a part computed, then taken again by key and by call", [[0, "query", "a"], [0, "query", "a"], [0, "call", "a"]], [["a"]]],
  ["parts kept before, each taken twice", [[0, "query", "a"], [0, "query", "b"], [1, "call", "b"], [1, "call", "a"], [1, "query", "b"], [1, "call", "a"]], [["a", "b"], ["b", "a"]]],
  [
    "two runs taking the same parts in turns",
    [[0, "query", "a"], [1, "query", "a"], [0, "call", "a"], [1, "query", "b"], [0, "query", "b"], [1, "call", "a"], [0, "call", "b"]],
    [["a", "b"], ["a", "b"]],
  ],
  ["a run after one that took the same parts lists them all again", [[0, "query", "a"], [0, "call", "a"], [1, "call", "a"], [2, "query", "a"]], [["a"], ["a"], ["a"]]],
];

test("a run lists each shared part it took once, in the order first taken", async () => {
  for (const [name, steps, expected] of CASES) {
    const sharing = new SharedResults();
    const runs = expected.map(newRun);
    for (const [r, how, part] of steps) assert.deepEqual(await step(sharing, runs[r], how, part), { part }, `${name}: the answer`);
    const listed = runs.map((run) => run.shared.map((u) => JSON.parse(u.key)[1].part));
    assert.deepEqual(listed, expected, name);
  }
});
