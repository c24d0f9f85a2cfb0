// Mutations that arrive together share one commit, each still on its own: a failing
// one rolls back alone and hears its own error, a client's mutations keep their order,
// and nobody is answered before the commit. While other connections write now and then,
// a group waits a little for them; one writing one mutation after another never waits.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { bundle, fixtureRuntime } from "./helpers.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const src = (name) => path.join(here, "..", "src", ...name.split("/")) + ".ts";
const url = await bundle([src("storage"), src("runtime"), src("functions"), src("runtime/commitPacing")], "kivo-group-commit-test", { splitting: true });
const { Store } = await import(url("storage"));
const { Runtime } = await import(url("runtime"));
const { Functions } = await import(url("functions"));
const { CommitPacing, MAX_SPACING_MS } = await import(url("commitPacing"));

/** A runtime on a fresh store whose commits and answers are written down in `events`, in the order they happened. */
async function withRuntime(fn, options = {}) {
  const dir = mkdtempSync(path.join(os.tmpdir(), "kivo-group-commit-"));
  const store = new Store(path.join(dir, "db.sqlite3"));
  const events = [];
  const commit = store.commit.bind(store);
  store.commit = (extra) => {
    const out = commit(extra);
    events.push("commit");
    return out;
  };
  const runtime = await fixtureRuntime({ Runtime, Functions }, store, dir, options);
  try {
    return await fn(runtime, events);
  } finally {
    runtime.resends.stop();
    store.close();
    rmSync(dir, { recursive: true, force: true });
  }
}

const run = (runtime, [fn, args, opts], more = {}) => runtime.runMutation(fn, args, null, { ...opts, ...more });
const send = (space, body, session, request) => ["messages:send", { space, body }, session === undefined ? {} : { dedup: { session, request } }];

const cases = [
  {
    name: "all succeed",
    calls: [send("g", "a"), send("g", "b"), send("g", "c")],
    outcomes: [true, true, true],
    stored: ["a", "b", "c"],
  },
  {
    name: "one that fails after writing rolls back alone and hears its own error",
    calls: [send("g", "a"), ["messages:sendThenFail", { space: "g" }, {}], send("g", "b")],
    outcomes: [true, "Failed after writing", true],
    stored: ["a", "b"],
  },
  {
    name: "one refused before writing leaves the others",
    calls: [send("g", " "), send("g", "a"), send("g", "")],
    outcomes: ["Body is required", true, "Body is required"],
    stored: ["a"],
  },
  {
    name: "a client's mutations commit in the order it sent them, among another's",
    calls: [send("g", "x1", "x", 1), send("g", "y1", "y", 1), send("g", "x2", "x", 2), send("g", "x3", "x", 3), send("g", "y2", "y", 2)],
    outcomes: [true, true, true, true, true],
    stored: ["x1", "y1", "x2", "x3", "y2"],
  },
];

for (const c of cases) {
  test(`a group of mutations: ${c.name}`, () =>
    withRuntime(async (runtime, events) => {
      const outcomes = await Promise.all(
        c.calls.map((call, i) => run(runtime, call, { reply: (outcome) => events.push(`reply ${i} ${outcome.ok ? "ok" : "failed"}`) })),
      );
      // Sent in one turn: one group, one commit, and every answer after it.
      assert.equal(events.filter((e) => e === "commit").length, 1, events.join(", "));
      assert.equal(events[0], "commit", `answered before the commit: ${events.join(", ")}`);
      assert.equal(events.length, 1 + c.calls.length);
      // What the benches read of it.
      assert.deepEqual([runtime.commits.groups, runtime.commits.mutations], [1, c.calls.length]);
      outcomes.forEach((o, i) => {
        if (c.outcomes[i] === true) assert.equal(o.ok, true, `call ${i}: ${o.message}`);
        else {
          assert.equal(o.ok, false, `call ${i} succeeded`);
          assert.match(o.message, new RegExp(c.outcomes[i]));
        }
      });
      const ts = new Set(outcomes.filter((o) => o.ok).map((o) => o.ts));
      assert.equal(ts.size, 1, "the group's mutations were told of different commits");
      const stored = await runtime.runQuery("messages:list", { space: "g" }, null);
      assert.deepEqual(stored.value.map((m) => m.body).reverse(), c.stored);
    }));
}

/** A clock the test moves by hand. */
function clock() {
  let t = 1000;
  return { now: () => t, pass: (ms) => (t += ms) };
}

test("pacing: a table of when the next group waits", () => {
  const rows = [
    { name: "no group yet", before: [], caller: "a", wait: 0 },
    { name: "the caller of the last group writes again", before: [["start", ["a"]], ["commit", 3]], caller: "a", wait: 0 },
    { name: "another caller, right after a commit of 3 ms", before: [["start", ["a"]], ["commit", 3]], caller: "b", wait: 15 },
    { name: "another caller, 10 ms after the group started", before: [["start", ["a"]], ["commit", 3], ["pass", 10]], caller: "b", wait: 5 },
    { name: "another caller once the spacing passed", before: [["start", ["a"]], ["commit", 3], ["pass", 15]], caller: "b", wait: 0 },
    { name: "a slow disk: the wait is bounded", before: [["start", ["a"]], ["commit", 40]], caller: "b", wait: MAX_SPACING_MS },
    { name: "one slow commit among fast ones moves the spacing a little", before: [["commit", 1], ["commit", 1], ["commit", 11], ["start", ["a"]]], caller: "b", wait: 15 },
    { name: "a caller of a group of several", before: [["start", ["a", "b", "c"]], ["commit", 2]], caller: "b", wait: 0 },
    // Writers that each wait for their answers come back a few at a time: none of them is held back.
    { name: "a caller of the group before the last, moments ago", before: [["start", ["a", "b"]], ["commit", 3], ["pass", 2], ["start", ["a"]]], caller: "b", wait: 0 },
    { name: "a caller whose last group was long ago", before: [["start", ["a"]], ["commit", 3], ["pass", 100], ["start", ["b"]]], caller: "a", wait: 15 },
  ];
  for (const r of rows) {
    const c = clock();
    const pacing = new CommitPacing(c.now);
    for (const [what, arg] of r.before) {
      if (what === "start") pacing.started(arg);
      else if (what === "commit") pacing.committed(arg);
      else c.pass(arg);
    }
    assert.equal(Math.round(pacing.wait(r.caller) * 100) / 100, r.wait, r.name);
  }
});

/** A pacing that writes down every wait it decides. */
class Recorded extends CommitPacing {
  waits = [];
  wait(caller) {
    const w = super.wait(caller);
    this.waits.push([caller, w]);
    return w;
  }
}

test("a connection writing alone is never held back; another one's mutation waits for the spacing and then commits", async () => {
  // A clock that stands still: a wait, once decided, is the whole spacing.
  const pacing = new Recorded(clock().now);
  await withRuntime(
    async (runtime, events) => {
      for (let i = 1; i <= 5; i++) assert.equal((await run(runtime, send("g", `a${i}`, "a", i))).ok, true);
      assert.deepEqual(
        pacing.waits.map(([, w]) => w),
        [0, 0, 0, 0, 0],
      );
      // Every group ends with a commit that takes some time: the next caller who is someone else waits.
      pacing.committed(2);
      const other = await run(runtime, send("g", "b1", "b", 1));
      assert.equal(other.ok, true);
      const [caller, wait] = pacing.waits.at(-1);
      assert.equal(caller, "b");
      assert.ok(wait > 0, `the other caller's group did not wait (${wait} ms)`);
      assert.equal(events.filter((e) => e === "commit").length, 6);
      const stored = await runtime.runQuery("messages:list", { space: "g" }, null);
      assert.equal(stored.value.length, 6);
    },
    { pacing },
  );
});
