// The record of applied mutations keeps what a client may still resend and no more:
// settled answers and everything below a new socket's first mutation go, in the next
// write or on their own shortly after; what no client settled goes after the retention period.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { bundle, fixtureRuntime, until } from "./helpers.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const src = (name) => path.join(here, "..", "src", `${name}.ts`);
const url = await bundle([src("storage"), src("resends"), src("runtime"), src("functions")], "kivo-resend-log-test");
const { Store } = await import(url("storage"));
const { ResendLog } = await import(url("resends"));

async function withStore(fn) {
  const dir = mkdtempSync(path.join(os.tmpdir(), "kivo-resends-"));
  const store = new Store(path.join(dir, "db.sqlite3"));
  try {
    return await fn(store, dir);
  } finally {
    store.close();
    rmSync(dir, { recursive: true, force: true });
  }
}

/** A resend log writing straight to the store, as the runtime's system transactions do. */
function logFor(store, options = {}) {
  const writes = [];
  const log = new ResendLog(store, {
    write: async (fn) => {
      writes.push(fn);
      store.begin();
      fn();
      store.commit();
    },
    log: (line) => assert.fail(line),
    ...options,
  });
  return { log, writes };
}

const rows = (store) => store.db.prepare("SELECT session, request FROM applied_mutations ORDER BY session, request").all().map((r) => `${r.session}:${r.request}`);

function record(store, entries) {
  store.begin();
  for (const [session, request] of entries) store.markApplied(session, request, JSON.stringify(request), 5n);
  store.commit();
}

const cases = [
  {
    name: "settled answers go, the session's others and other sessions' stay",
    queue: (log) => log.settled("a", [1, 3]),
    left: ["a:2", "a:4", "b:1", "b:3"],
  },
  {
    name: "a new socket's first mutation drops everything of that session below it",
    queue: (log) => log.resendsFrom("a", 3),
    left: ["a:3", "a:4", "b:1", "b:3"],
  },
  {
    name: "a lower first mutation later never lowers what was already dropped",
    queue: (log) => (log.resendsFrom("b", 3), log.resendsFrom("b", 2)),
    left: ["a:1", "a:2", "a:3", "a:4", "b:3"],
  },
  {
    name: "both kinds together",
    queue: (log) => (log.settled("a", [4]), log.resendsFrom("a", 2), log.settled("b", [3])),
    left: ["a:2", "a:3", "b:1"],
  },
];

for (const c of cases) {
  test(`drain: ${c.name}`, () =>
    withStore((store) => {
      const { log } = logFor(store);
      try {
        record(store, [["a", 1], ["a", 2], ["a", 3], ["a", 4], ["b", 1], ["b", 3]]);
        c.queue(log);
        assert.equal(log.pending, true);
        store.begin();
        log.drain();
        store.commit();
        assert.deepEqual(rows(store), c.left);
        assert.equal(log.pending, false);
      } finally {
        log.stop();
      }
    }));
}

test("settled records leave the disk on their own when no mutation commits", () =>
  withStore(async (store) => {
    const { log, writes } = logFor(store, { settleMs: 20 });
    try {
      record(store, [["a", 1], ["a", 2]]);
      log.settled("a", [1]);
      log.settled("a", [2]);
      await until(() => rows(store), (r) => r.length === 0, 2000);
      assert.equal(writes.length, 1, "one write for everything queued meanwhile");
    } finally {
      log.stop();
    }
  }));

test("records older than the retention period go while running; a recently resent one stays", () =>
  withStore(async (store) => {
    const { log } = logFor(store, { retentionMs: 60_000, pruneEveryMs: 20 });
    try {
      record(store, [["gone", 1], ["gone", 2], ["fresh", 1]]);
      const age = store.db.prepare("UPDATE applied_mutations SET at = ? WHERE session = ? AND request = ?");
      const longAgo = Date.now() - 120_000;
      age.run(longAgo, "gone", 1);
      age.run(longAgo, "gone", 2);
      // Answered again from the record: its client still resends it, so it counts from now.
      store.touchApplied("gone", 2);
      await until(() => rows(store), (r) => r.length === 2, 2000);
      assert.deepEqual(rows(store), ["fresh:1", "gone:2"]);
    } finally {
      log.stop();
    }
  }));

test("a copy that arrives while the first is in the same group is answered with its outcome, not run again", () =>
  withStore(async (store, dir) => {
    const modules = { Runtime: (await import(url("runtime"))).Runtime, Functions: (await import(url("functions"))).Functions };
    const runtime = await fixtureRuntime(modules, store, dir);
    try {
      const dedup = { session: "s", request: 7 };
      const args = { space: "dup", body: "once" };
      const [first, second] = await Promise.all([
        runtime.runMutation("messages:send", args, null, { dedup }),
        runtime.runMutation("messages:send", args, null, { dedup }),
      ]);
      assert.equal(first.ok, true);
      assert.deepEqual(second, first);
      const stored = await runtime.runQuery("messages:list", { space: "dup" }, null);
      assert.equal(stored.value.length, 1, "the copy was applied as well");
      // And a copy resent later is answered from the record.
      assert.deepEqual(await runtime.runMutation("messages:send", args, null, { dedup }), first);
      assert.equal((await runtime.runQuery("messages:list", { space: "dup" }, null)).value.length, 1);
    } finally {
      runtime.resends.stop();
    }
  }));
