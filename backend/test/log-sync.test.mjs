// Commits reach the disk off the main thread, and nothing tells of one before: with the
// log's sync held back by the test, answers, system writes and queries wait for it; one
// sync runs at a time and covers what was committed before it began; a failed sync
// leaves everything after it unanswered and says so.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, statSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { bundle, fixtureRuntime } from "./helpers.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const src = (name) => path.join(here, "..", "src", `${name}.ts`);
const url = await bundle([src("storage"), src("runtime"), src("functions")], "kivo-log-sync-test", { splitting: true });
const { Store } = await import(url("storage"));
const { Runtime } = await import(url("runtime"));
const { Functions } = await import(url("functions"));

const turns = async (n = 20) => {
  for (let i = 0; i < n; i++) await new Promise((r) => setImmediate(r));
};

/** A runtime whose log syncs wait in `syncs` until the test finishes them (`finish(i, error?)`). */
async function withHeldSyncs(fn) {
  const dir = mkdtempSync(path.join(os.tmpdir(), "kivo-log-sync-"));
  const syncs = [];
  const failures = [];
  const store = new Store(path.join(dir, "db.sqlite3"), {
    sync: (_fd, done) => syncs.push({ done, covers: store.ts }),
    onFailure: (e) => failures.push(e),
  });
  const runtime = await fixtureRuntime({ Runtime, Functions }, store, dir);
  const finish = (i, error = null) => syncs[i].done(error);
  try {
    return await fn({ runtime, store, syncs, finish, failures });
  } finally {
    runtime.resends.stop();
    // Whatever the test left held is let go, so the store can close.
    for (const s of syncs.splice(0)) s.done(null);
    store.close();
    rmSync(dir, { recursive: true, force: true });
  }
}

/** Starts a call and records when it settles. */
function track(promise) {
  const t = { settled: false, value: undefined };
  void promise.then((v) => Object.assign(t, { settled: true, value: v }));
  return t;
}

const send = (runtime, body) => runtime.runMutation("messages:send", { space: "g", body }, null);

const waiters = [
  { name: "a mutation's answer", start: (runtime) => send(runtime, "a") },
  { name: "a system write", start: (runtime) => runtime.systemWrite(() => runtime.store.insert("events", { kind: "system", at: 1 })) },
  {
    name: "a query that read a commit not yet on disk",
    start: async (runtime) => {
      // Committed first, its sync still held: the query reads it.
      void send(runtime, "read me");
      await turns();
      return runtime.runQuery("messages:list", { space: "g" }, null);
    },
  },
];

for (const w of waiters) {
  test(`${w.name} waits for the sync of the log`, () =>
    withHeldSyncs(async ({ runtime, syncs, finish }) => {
      const call = track(w.start(runtime));
      await turns();
      assert.equal(syncs.length, 1, "the commit asked for one sync");
      await turns();
      assert.equal(call.settled, false, "answered before the commit was on disk");
      finish(0);
      await turns();
      assert.equal(call.settled, true, "not answered once the commit was on disk");
    }));
}

test("a caller's own queries may start right after the commit; its answer still waits for the sync", () =>
  withHeldSyncs(async ({ runtime, syncs, finish }) => {
    const events = [];
    const call = (args) =>
      track(runtime.runMutation(args.path, args.args, null, { committed: () => events.push(`${args.name} committed`), reply: () => events.push(`${args.name} answered`) }));
    const ok = call({ name: "ok", path: "messages:send", args: { space: "g", body: "a" } });
    const failed = call({ name: "failed", path: "messages:sendThenFail", args: { space: "g" } });
    await turns();
    assert.deepEqual(events, ["ok committed"], "the successful mutation was not told of its commit before the sync, or the failed one was");
    assert.equal(syncs.length, 1);
    finish(0);
    await turns();
    assert.deepEqual(events, ["ok committed", "ok answered", "failed answered"]);
    assert.deepEqual([ok.settled, failed.settled], [true, true]);
  }));

test("one sync at a time: commits made during it wait for the next, which covers them all", () =>
  withHeldSyncs(async ({ runtime, store, syncs, finish }) => {
    const first = track(send(runtime, "first"));
    await turns();
    assert.equal(syncs.length, 1);
    const firstTs = store.ts;
    // Two more groups commit while the first sync is held: the lock is free meanwhile.
    const second = track(send(runtime, "second"));
    await turns();
    const third = track(send(runtime, "third"));
    await turns();
    assert.ok(store.ts > firstTs, "the next groups did not commit during the sync");
    assert.equal(syncs.length, 1, "a second sync started while one was in flight");
    assert.equal(store.durableTs < firstTs, true);
    finish(0);
    await turns();
    assert.equal(first.settled, true);
    assert.equal(second.settled || third.settled, false, "answered a commit the finished sync did not cover");
    assert.equal(store.durableTs, firstTs);
    assert.equal(syncs.length, 2, "the commits made meanwhile did not get a sync");
    assert.equal(syncs[1].covers, store.ts);
    finish(1);
    await turns();
    assert.deepEqual([second.settled, third.settled], [true, true]);
    assert.equal(store.durableTs, store.ts);
    assert.equal(runtime.commits.syncs, 2, "the health check counts the syncs");
  }));

test("a failed sync: its mutations and every later one stay unanswered, and the failure is reported", () =>
  withHeldSyncs(async ({ runtime, syncs, finish, failures }) => {
    const replies = [];
    const first = track(runtime.runMutation("messages:send", { space: "g", body: "a" }, null, { reply: (o) => replies.push(o) }));
    await turns();
    const later = track(send(runtime, "b"));
    await turns();
    finish(0, Object.assign(new Error("I/O error"), { code: "EIO" }));
    await turns();
    assert.deepEqual(failures.map((e) => e.code), ["EIO"]);
    assert.equal(syncs.length, 1, "synced again after a failure: a retry may pass without the data on disk");
    await turns();
    assert.deepEqual(replies, [], "a mutation was reported done after its sync failed");
    assert.deepEqual([first.settled, later.settled], [false, false]);
  }));

test("the handle synced stays on the live log through checkpoints", async () => {
  const dir = mkdtempSync(path.join(os.tmpdir(), "kivo-log-sync-"));
  const file = path.join(dir, "db.sqlite3");
  const store = new Store(file);
  try {
    const log = statSync(`${file}-wal`);
    // About 12 MB of pages: several checkpoints, and the log written over from its start.
    const body = "x".repeat(4000);
    for (let i = 0; i < 3000; i++) {
      store.begin();
      store.insert("messages", { space: "g", body: `${i}${body}` });
      store.commit();
    }
    await store.settled();
    assert.equal(store.durableTs, store.ts);
    const now = statSync(`${file}-wal`);
    assert.equal(now.ino, log.ino, "the log was replaced: syncs would go to the old file");
    assert.ok(now.size < 64 << 20, `the log grew to ${now.size} bytes: it was never checkpointed`);
  } finally {
    store.close();
    rmSync(dir, { recursive: true, force: true });
  }
});
