import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { startBackend } from "../testing/startBackend.mjs";
import { FIXTURES, client, watch, until, errorText } from "./helpers.mjs";

let b;
before(async () => (b = await startBackend({ functionsDir: FIXTURES })));
after(async () => b?.stop());

test("a subscriber sees a mutation's effect by the time the mutation resolves", async () => {
  const c = client(b.url);
  try {
    const w = watch(c, "messages:list", { space: "p1" });
    await until(() => w.values.length, (n) => n >= 1);
    assert.deepEqual(w.latest(), []);
    await c.mutation("messages:send", { space: "p1", body: "hello" });
    assert.deepEqual(w.latest().map((m) => m.body), ["hello"]);
    assert.ok(typeof w.latest()[0]._id === "string" && typeof w.latest()[0]._creationTime === "number");
  } finally {
    await c.close();
  }
});

test("two clients see each other's writes; other spaces' queries are not re-sent", async () => {
  const a = client(b.url);
  const c = client(b.url);
  try {
    const wa = watch(a, "messages:list", { space: "p2" });
    const wc = watch(c, "messages:list", { space: "p2" });
    const other = watch(c, "messages:list", { space: "p2-other" });
    await until(() => wa.values.length + wc.values.length + other.values.length, (n) => n >= 3);
    await a.mutation("messages:send", { space: "p2", body: "from a" });
    await c.mutation("messages:send", { space: "p2", body: "from c" });
    await until(() => wa.latest().length, (n) => n === 2);
    await until(() => wc.latest().length, (n) => n === 2);
    assert.deepEqual(wa.latest().map((m) => m.body), ["from c", "from a"]);
    assert.equal(other.values.length, 1, "a query over another space got an update");
  } finally {
    await a.close();
    await c.close();
  }
});

test("an unsubscribed query stops updating", async () => {
  const a = client(b.url);
  const c = client(b.url);
  try {
    const w = watch(a, "messages:list", { space: "p3" });
    await until(() => w.values.length, (n) => n >= 1);
    w.unsubscribe();
    const marker = watch(a, "messages:list", { space: "p3-marker" });
    await until(() => marker.values.length, (n) => n >= 1);
    await c.mutation("messages:send", { space: "p3", body: "unseen" });
    await a.mutation("messages:send", { space: "p3-marker", body: "seen" });
    await until(() => marker.latest().length, (n) => n === 1);
    assert.equal(w.values.length, 1);
  } finally {
    await a.close();
    await c.close();
  }
});

test("failures carry the sentence on the first line and ConvexError data", async () => {
  const c = client(b.url);
  try {
    await assert.rejects(c.mutation("messages:send", { space: "p4", body: "  " }), (e) => errorText(e) === "Body is required");
    await assert.rejects(c.mutation("messages:send", { space: "p4", body: "conflict" }), (e) => {
      assert.deepEqual(e.data, { code: "conflict", detail: 7 });
      return true;
    });
    await assert.rejects(c.mutation("messages:send", { space: "p4" }), (e) => /missing the required field `body`/.test(errorText(e)));
    await assert.rejects(c.mutation("messages:send", { space: "p4", body: "x", extra: 1 }), (e) => /extra field `extra`/.test(errorText(e)));
    await assert.rejects(c.mutation("messages:send", { space: 4, body: "x" }), (e) => /Path: \.space/.test(e.message));
    await assert.rejects(c.mutation("messages:nope", {}), (e) => /Could not find public function for 'messages:nope'/.test(errorText(e)));
    await assert.rejects(c.mutation("messages:record", { kind: "x" }), (e) => /Could not find public function/.test(errorText(e)));
    await assert.rejects(c.query("messages:send", { space: "p4", body: "x" }), (e) => /defined as Mutation/.test(errorText(e)));
    // A throwing mutation leaves nothing behind.
    await assert.rejects(c.mutation("messages:sendThenFail", { space: "p4" }), (e) => errorText(e) === "Failed after writing");
    assert.deepEqual(await c.query("messages:list", { space: "p4" }), []);
  } finally {
    await c.close();
  }
});

test("queries and mutations run with frozen time and without fetch; actions can call them", async () => {
  const c = client(b.url);
  try {
    const clock = await c.query("messages:clock", {});
    assert.equal(clock.same, true);
    assert.match(clock.fetchError, /Can't use fetch\(\) in queries and mutations/);
    assert.equal(await c.action("messages:viaAction", { space: "p5", body: "a" }), 1);
    assert.equal(await c.action("messages:viaAction", { space: "p5", body: "b" }), 2);
  } finally {
    await c.close();
  }
});

test("after a server restart the client resumes its subscriptions with the same data", async () => {
  const dataDir = mkdtempSync(path.join(os.tmpdir(), "kivo-restart-"));
  const own = await startBackend({ functionsDir: FIXTURES, dataDir });
  const c = client(own.url);
  let restarted;
  try {
    const w = watch(c, "messages:list", { space: "p6" });
    await c.mutation("messages:send", { space: "p6", body: "before" });
    await until(() => w.latest()?.length, (n) => n === 1);
    await own.stop();
    restarted = await startBackend({ functionsDir: FIXTURES, dataDir: own.dataDir, port: own.port });
    const other = client(own.url);
    await other.mutation("messages:send", { space: "p6", body: "after" });
    await other.close();
    await until(() => w.latest().map((m) => m.body).join(","), (s) => s === "after,before", 15000);
  } finally {
    await c.close();
    await restarted?.stop();
    rmSync(dataDir, { recursive: true, force: true });
  }
});
