// Mutations that arrive together share one commit, each still on its own: a failing
// one rolls back alone and hears its own error, a client's mutations keep their order,
// and nobody is answered before the commit.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { bundle, fixtureRuntime } from "./helpers.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const src = (name) => path.join(here, "..", "src", `${name}.ts`);
const url = await bundle([src("storage"), src("runtime"), src("functions")], "kivo-group-commit-test", { splitting: true });
const { Store } = await import(url("storage"));
const { Runtime } = await import(url("runtime"));
const { Functions } = await import(url("functions"));

/** A runtime on a fresh store whose commits and answers are written down in `events`, in the order they happened. */
async function withRuntime(fn) {
  const dir = mkdtempSync(path.join(os.tmpdir(), "kivo-group-commit-"));
  const store = new Store(path.join(dir, "db.sqlite3"));
  const events = [];
  const commit = store.commit.bind(store);
  store.commit = (extra) => {
    const out = commit(extra);
    events.push("commit");
    return out;
  };
  const runtime = await fixtureRuntime({ Runtime, Functions }, store, dir);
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
