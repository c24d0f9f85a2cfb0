// Which touches of a shared result are checked first, by how its computations came out.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { bundle } from "./helpers.mjs";

const src = path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "src");
const url = await bundle([path.join(src, "sync", "cutoffRule.ts")], "kivo-cutoff-rule-test");
const kinds = await import(url("cutoffRule"));
const { afterComputation, worthChecking, NEVER_UNCHANGED, CHECK_WINDOW } = kinds;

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

test("each kind of touch keeps its own history, a few kinds per shared result", () => {
  const { afterComputationOf, worthCheckingKind, kindOf, KINDS_KEPT } = kinds;
  assert.equal(kindOf(["messages", "marks"]), kindOf(new Set(["marks", "messages"])), "the same tables, in any order, are one kind");
  const history = new Map();
  afterComputationOf(history, "marks", true);
  afterComputationOf(history, "messages", false);
  assert.deepEqual([worthCheckingKind(history, "marks"), worthCheckingKind(history, "messages"), worthCheckingKind(history, "other")], [true, false, false]);
  // One more kind than is kept: the one heard of least lately gives way, whatever its history.
  for (let i = 0; i < KINDS_KEPT - 1; i++) afterComputationOf(history, `t${i}`, true);
  assert.equal(history.size, KINDS_KEPT);
  assert.equal(worthCheckingKind(history, "marks"), false, "forgotten");
  afterComputationOf(history, "messages", true);
  afterComputationOf(history, "t9", true);
  assert.equal(worthCheckingKind(history, "messages"), true, "heard of lately: kept");
  assert.equal(worthCheckingKind(history, "t0"), false);
});
