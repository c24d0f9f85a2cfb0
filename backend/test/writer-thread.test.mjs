// Mutation groups on the writer thread: answers and transitions still wait for the sync
// of the log, and invalidation keeps commit order among system writes made on the main thread;
// a failing mutation rolls back alone; a writer thread that dies fails its group, a new
// one takes its place, and a resent mutation that had landed is answered from its record.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, existsSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { bundle, fixtureRuntime, until } from "./helpers.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const src = (name) => path.join(here, "..", "src", `${name}.ts`);
const url = await bundle([src("storage"), src("runtime"), src("functions"), src("runtime/writerThread")], "kivo-writer-thread-test", { splitting: true });
const { Store } = await import(url("storage"));
const { Runtime } = await import(url("runtime"));
const { Functions } = await import(url("functions"));

/**
 * A runtime whose groups run on the writer thread; with `holdSyncs`, the log's syncs
 * (the writer thread's too) wait in `syncs` until the test finishes them, and a failed
 * one is put in `failures`.
 */
async function withWriter(fn, { holdSyncs = false } = {}) {
  const dir = mkdtempSync(path.join(os.tmpdir(), "kivo-writer-thread-"));
  const file = path.join(dir, "db.sqlite3");
  const syncs = [];
  const failures = [];
  const store = new Store(file, holdSyncs ? { sync: (_fd, done) => syncs.push(done), onFailure: (e) => failures.push(e) } : {});
  const commits = [];
  const logged = [];
  /** The disk's newest commit each time a group's transitions were let go. */
  const flushed = [];
  const runtime = await fixtureRuntime({ Runtime, Functions }, store, dir, {
    writerScript: new URL(url("writerThread")),
    onCommit: (ts, writes) => commits.push({ ts, tables: writes.map((w) => w.table), docs: writes.map((w) => w.after) }),
    afterGroup: async () => flushed.push(store.durableTs),
    log: (line) => logged.push(line),
  });
  try {
    return await fn({ runtime, store, syncs, failures, commits, logged, flushed });
  } finally {
    runtime.resends.stop();
    await runtime.close();
    await whileSyncing(syncs, store.settled());
    store.close();
    assert.equal(existsSync(`${file}-wal`), false, "the log was left beside the closed database");
    rmSync(dir, { recursive: true, force: true });
  }
}

/** Finishes each held sync as it starts (each lets the next start) until `promise` settles. */
async function whileSyncing(syncs, promise) {
  let settled = false;
  void promise.finally(() => (settled = true));
  while (!settled) {
    for (const done of syncs.splice(0)) done(null);
    await new Promise((r) => setTimeout(r, 1));
  }
  return promise;
}

const send = (runtime, body, opts) => runtime.runMutation("messages:send", { space: "g", body }, null, opts);
const stored = async (runtime) => (await runtime.runQuery("messages:list", { space: "g" }, null)).value.map((m) => m.body).reverse();

test("answers wait for the sync; commits and system writes between them keep one order of timestamps and creation times, whatever the wall clock does", () =>
  withWriter(
    async ({ runtime, store, syncs, commits, flushed }) => {
      const events = [];
      const reply = (name) => ({ committed: () => events.push(`${name} committed`), reply: (o) => events.push(`${name} answered ${o.ok}`) });
      // One after another, each a commit of its own: a group, a system write, a group.
      const first = send(runtime, "a", reply("a"));
      await until(() => commits.length, (n) => n === 1);
      // The wall clock steps back an hour: what comes next must still come later.
      const { ts: last, creationTime } = store.clock;
      store.follow({ ts: last + 3_600_000_000_000n, creationTime: creationTime + 3_600_000 });
      const system = runtime.systemWrite(() => store.insert("events", { kind: "system", at: 1 })).then(() => events.push("system done"));
      await until(() => commits.length, (n) => n === 2);
      const second = send(runtime, "b", reply("b"));
      await until(() => commits.length, (n) => n === 3);
      await new Promise((r) => setTimeout(r, 20));
      assert.deepEqual(events, ["a committed", "b committed"], "told of before the disk had it");
      assert.deepEqual(flushed, [], "transitions let go before the disk had the commit");
      assert.deepEqual(commits.map((c) => c.tables[0]), ["messages", "events", "messages"], "invalidation out of commit order");
      const ts = commits.map((c) => c.ts);
      assert.ok(ts[0] < ts[1] && ts[1] < ts[2], `timestamps not increasing: ${ts.join(", ")}`);
      const created = commits.map((c) => c.docs[0]._creationTime);
      assert.ok(created[0] < created[1] && created[1] < created[2], `creation times not increasing: ${created.join(", ")}`);
      assert.equal(store.ts, ts[2], "the main thread's store did not take up the writer's commit");
      await whileSyncing(syncs, Promise.all([first, system, second]));
      assert.equal(store.durableTs, ts[2]);
      assert.deepEqual(events.slice(2).sort(), ["a answered true", "b answered true", "system done"]);
      assert.equal(flushed.length, 2);
      assert.ok(flushed[0] >= ts[0] && flushed[1] >= ts[2], "transitions let go before the disk had the commit");
      assert.equal((await first).ts, ts[0]);
      assert.equal((await second).ts, ts[2]);
      // What the main thread reads holds the writer's commits.
      assert.deepEqual(await stored(runtime), ["a", "b"]);
    },
    { holdSyncs: true },
  ));

test("a mutation failing inside a group on the writer thread leaves the others' writes", () =>
  withWriter(async ({ runtime }) => {
    const outcomes = await Promise.all([send(runtime, "a"), runtime.runMutation("messages:sendThenFail", { space: "g" }, null), send(runtime, "b")]);
    assert.deepEqual(outcomes.map((o) => o.ok), [true, false, true]);
    assert.match(outcomes[1].message, /Failed after writing/);
    assert.equal(outcomes[0].ts, outcomes[2].ts, "not one group");
    assert.deepEqual([runtime.commits.groups, runtime.commits.mutations], [1, 3]);
    assert.deepEqual(await stored(runtime), ["a", "b"]);
  }));

test("a writer thread that dies mid-group fails its callers; the next mutations succeed, and a resent one that had landed answers as the first time", () =>
  withWriter(async ({ runtime, logged }) => {
    const dedup = { session: "s", request: 1 };
    const applied = await send(runtime, "before", { dedup });
    assert.equal(applied.ok, true);
    const group = await Promise.all([send(runtime, "lost"), runtime.runMutation("threads:sendThenStop", { space: "g" }, null)]);
    for (const o of group) {
      assert.equal(o.ok, false);
      assert.match(o.message, /Server Error: The writer thread stopped before the change was stored\./);
    }
    assert.ok(logged.some((l) => /writer thread stopped/.test(l)), "the death was not logged");
    const resent = await send(runtime, "before", { dedup });
    assert.deepEqual(resent, applied, "the resend ran again or answered otherwise");
    const after = await send(runtime, "after");
    assert.equal(after.ok, true, after.message);
    assert.ok(after.ts > applied.ts);
    assert.deepEqual(await stored(runtime), ["before", "after"]);
  }));

const turns = async (n = 20) => {
  for (let i = 0; i < n; i++) await new Promise((r) => setImmediate(r));
};

/** Starts a call and records when it settles. */
function track(promise) {
  const t = { settled: false, value: undefined };
  void promise.then((v) => Object.assign(t, { settled: true, value: v }));
  return t;
}

test("the writer thread syncs its own commits: the main thread starts no sync for them", () =>
  withWriter(async ({ runtime, store }) => {
    await send(runtime, "warm");
    const before = runtime.commits;
    for (const body of ["a", "b", "c"]) {
      const o = await send(runtime, body);
      assert.ok(store.durableTs >= o.ts, "answered before the disk had the commit");
    }
    const after = runtime.commits;
    assert.ok(after.syncs - before.syncs >= 3, `three answers one after another need three syncs, counted ${after.syncs - before.syncs}`);
    assert.equal(after.syncsHere - before.syncsHere, 0, "the main thread synced the writer thread's commits");
  }));

test("a failed sync on the writer thread stops the backend: its mutation and every later one stay unanswered", () =>
  withWriter(
    async ({ runtime, syncs, failures }) => {
      const replies = [];
      const first = track(runtime.runMutation("messages:send", { space: "g", body: "a" }, null, { reply: (o) => replies.push(o) }));
      await until(() => syncs.length, (n) => n === 1);
      syncs[0](Object.assign(new Error("I/O error"), { code: "EIO" }));
      await until(() => failures.length, (n) => n === 1);
      assert.equal(failures[0].code, "EIO", "the failure's code was lost on the way");
      const later = track(send(runtime, "b"));
      await new Promise((r) => setTimeout(r, 50));
      assert.equal(syncs.length, 1, "synced again after a failure: a retry may pass without the data on disk");
      assert.deepEqual(replies, [], "a mutation was reported done after its sync failed");
      assert.deepEqual([first.settled, later.settled], [false, false]);
    },
    { holdSyncs: true },
  ));

test("a writer thread that dies with its sync in flight: the main thread syncs its commits, and only then are they answered", () =>
  withWriter(
    async ({ runtime, syncs }) => {
      const first = track(send(runtime, "a"));
      await until(() => syncs.length, (n) => n === 1);
      // The next group ends the thread while the sync of "a" is still held there.
      const stopped = await runtime.runMutation("threads:sendThenStop", { space: "g" }, null);
      assert.equal(stopped.ok, false);
      await until(() => syncs.length, (n) => n === 2);
      await turns();
      assert.equal(first.settled, false, "answered before a sync covered the commit");
      syncs[1](null);
      await until(() => first.settled, (settled) => settled);
      assert.equal(first.value.ok, true);
      assert.equal((await whileSyncing(syncs, send(runtime, "b"))).ok, true, "the next writer thread did not take over");
    },
    { holdSyncs: true },
  ));

test("settled waits for the writer thread's sync too, not only for the main thread's", () =>
  withWriter(
    async ({ runtime, store, syncs }) => {
      const system = track(runtime.systemWrite(() => store.insert("events", { kind: "system", at: 1 })));
      await until(() => syncs.length, (n) => n === 1);
      // The writer's commit comes after the main thread's sync began: that sync does not cover it.
      const sent = track(send(runtime, "a"));
      await until(() => syncs.length, (n) => n === 2);
      const settled = track(store.settled());
      syncs[0](null);
      await until(() => system.settled, (s) => s);
      await turns();
      assert.deepEqual([sent.settled, settled.settled], [false, false], "settled before the writer thread's commit was on disk");
      syncs[1](null);
      await until(() => settled.settled && sent.settled, (s) => s);
    },
    { holdSyncs: true },
  ));
