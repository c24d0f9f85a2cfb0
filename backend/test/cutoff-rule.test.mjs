// Which touches of a shared result are checked first, by how its computations came out.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { bundle } from "./helpers.mjs";

const src = path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "src");
const url = await bundle([path.join(src, "sync", "cutoffRule.ts")], "kivo-cutoff-rule-test");
const { afterComputation, worthChecking, NEVER_UNCHANGED, CHECK_WINDOW } = await import(url("cutoffRule"));

/** Whether each next touch is checked, after each outcome in turn ("=" unchanged, "≠" changed). */
const checkedAfter = (outcomes) => {
  let since = NEVER_UNCHANGED;
  const checked = [];
  for (const o of outcomes) {
    since = afterComputation(since, o === "=");
    checked.push(worthChecking(since));
  }
  return checked;
};

test("a shared result is checked while one of its last computations came out unchanged", () => {
  const changed = (n) => Array(n).fill("≠");
  assert.equal(CHECK_WINDOW, 8);
  assert.equal(worthChecking(NEVER_UNCHANGED), false, "never seen unchanged: not checked");
  for (const { name, outcomes, checked } of [
    { name: "always changes (a page)", outcomes: changed(20), checked: Array(20).fill(false) },
    { name: "never changes (a heartbeat)", outcomes: Array(5).fill("="), checked: Array(5).fill(true) },
    { name: "unchanged once, then changing", outcomes: ["=", ...changed(9)], checked: [true, true, true, true, true, true, true, true, false, false] },
    { name: "unchanged again before the window ends", outcomes: ["=", ...changed(7), "=", ...changed(7)], checked: Array(16).fill(true) },
    { name: "changing, then unchanged", outcomes: [...changed(30), "="], checked: [...Array(30).fill(false), true] },
  ]) assert.deepEqual(checkedAfter(outcomes), checked, name);
});
