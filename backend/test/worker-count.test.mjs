// How many query workers run: one core left to the main thread, a few at most, and
// the setting when it is a sensible number.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { bundle } from "./helpers.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const url = await bundle([path.join(here, "..", "src", "runtime", "workerCount.ts")], "kivo-worker-count-test");
const { queryWorkers } = await import(url("workerCount"));

test("query workers by cores, and the setting that overrides the rule", () => {
  for (const [cores, setting, want] of [
    [1, undefined, 1],
    [2, undefined, 1],
    [3, undefined, 2],
    [4, undefined, 3],
    [8, undefined, 3],
    [10, undefined, 4],
    [64, undefined, 4],
    [8, "7", 7],
    [2, "5", 5],
    [8, "64", 64],
    // Not a sensible count: the rule.
    [8, "0", 3],
    [8, "65", 3],
    [8, "2.5", 3],
    [8, "many", 3],
    [8, "", 3],
  ]) {
    assert.equal(queryWorkers(cores, setting), want, `${cores} cores, setting ${JSON.stringify(setting)}`);
  }
});
