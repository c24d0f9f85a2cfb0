// Live queries re-run beside the writes, on several threads: each connection still
// gets its transitions in timestamp order, every query of a transition at the same
// timestamp and after the replies it covers; a write never waits for a slow re-run;
// a query that brings its thread down fails alone.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startBackend } from "../testing/startBackend.mjs";
import { FIXTURES, rawSocket, client, subscribedSocket, tsOf } from "./helpers.mjs";

let b;
before(async () => (b = await startBackend({ functionsDir: FIXTURES })));
after(async () => b?.stop());

const subscribed = (name, queries) => subscribedSocket(b.url, name, queries);

test("under a stream of writes every transition shows its queries at one timestamp, in order, after the replies it covers", async () => {
  // Each `pair` writes one message and one event together: two queries reading them must agree in every transition.
  const c = await subscribed("pairs", [
    ["messages:pairs", {}],
    ["messages:list", { space: "pairs" }],
    ["messages:events", {}],
    // Slow enough that commits land while it runs.
    ["messages:slowCount", { space: "pairs", rounds: 8 }],
  ]);
  const others = await Promise.all([0, 1, 2].map((i) => subscribed(`other${i}`, [["messages:list", { space: "pairs" }], ["messages:events", {}]])));
  try {
    const n = 40;
    // One commit after another (each waits for the previous reply only), landing while queries re-run.
    for (let i = 0; i < n; i++) {
      c.send({ type: "Mutation", requestId: i, udfPath: "messages:pair", args: [{ body: `p${i}` }] });
      await c.next((f) => f.type === "MutationResponse" && f.requestId === i);
    }
    const last = (f) => f.type === "Transition" && f.modifications.some((m) => m.queryId === 1 && m.value?.length === n);
    await Promise.all([c.next(last, 0, 20000), ...others.map((o) => o.next(last, 0, 20000))]);
    // Each pair's commit, from the replies.
    const replies = new Map();
    for (const f of c.frames) {
      if (f.type !== "MutationResponse") continue;
      assert.equal(f.success, true);
      replies.set(f.requestId, tsOf(f.ts));
    }
    for (const [who, socket] of [["writer", c], ...others.map((o, i) => [`other${i}`, o])]) {
      const state = new Map();
      let previous = null;
      for (const f of socket.frames) {
        if (f.type !== "Transition") continue;
        if (previous) {
          assert.deepEqual(f.startVersion, previous.endVersion, `${who}: a transition does not start where the last ended`);
          assert.ok(tsOf(f.endVersion.ts) >= tsOf(previous.endVersion.ts), `${who}: timestamps went backwards`);
        }
        previous = f;
        for (const m of f.modifications) state.set(m.queryId, m.value);
        // A transition at or after a reply's commit shows that mutation's writes.
        const shown = new Set(state.get(who === "writer" ? 1 : 0).map((m) => m.body));
        for (const [requestId, ts] of replies) {
          if (ts <= tsOf(f.endVersion.ts)) assert.ok(shown.has(`p${requestId}`), `${who}: a transition at or after request ${requestId}'s commit does not show it`);
        }
        const messages = state.get(who === "writer" ? 1 : 0);
        const events = state.get(who === "writer" ? 2 : 1);
        assert.equal(messages.length, events.length, `${who}: one transition shows the messages and events of different commits`);
        if (who === "writer") {
          assert.deepEqual([...state.get(0).messages].sort(), messages.map((m) => m.body).sort(), "two queries of one transition disagree");
          assert.equal(state.get(3), messages.length, "a slow query and a quick one of one transition disagree");
        }
      }
      if (who === "writer") {
        assert.equal(replies.size, n);
        // Every reply came before a transition at or after its commit.
        const transitions = socket.frames.filter((f) => f.type === "Transition");
        for (const [requestId, ts] of replies) {
          const replyAt = socket.frames.findIndex((f) => f.type === "MutationResponse" && f.requestId === requestId);
          const covering = socket.frames.findIndex((f) => f.type === "Transition" && tsOf(f.endVersion.ts) >= ts);
          assert.ok(covering > replyAt, `request ${requestId}: the transition covering it came before its reply`);
          assert.ok(transitions.length > 0);
        }
      }
    }
  } finally {
    for (const s of [c, ...others]) s.ws.close();
  }
});

test("a result read before a commit is never shown as of that commit, however long its run took", async () => {
  const watcher = await subscribed("ryw", [["messages:slowCount", { space: "ryw", rounds: 8 }]]);
  const writer = await rawSocket(b.url, "ryw-writer");
  try {
    writer.connect(crypto.randomUUID());
    // Commits one after another, each landing while the count re-runs for the one before.
    const commits = [];
    for (let i = 0; i < 15; i++) {
      writer.send({ type: "Mutation", requestId: i, udfPath: "messages:send", args: [{ space: "ryw", body: `m${i}` }] });
      commits.push(tsOf((await writer.next((f) => f.type === "MutationResponse" && f.requestId === i)).ts));
    }
    await watcher.next((f) => f.type === "Transition" && f.modifications.some((m) => m.value === 15), 0, 20000);
    let count = 0;
    for (const f of watcher.frames.filter((x) => x.type === "Transition")) {
      for (const m of f.modifications) count = m.value;
      const at = tsOf(f.endVersion.ts);
      assert.equal(count, commits.filter((ts) => ts <= at).length, "the count shown is not the count at the transition's timestamp");
    }
  } finally {
    watcher.ws.close();
    writer.ws.close();
  }
});

test("a write does not wait while a slow live query runs again", async () => {
  const watcher = client(b.url);
  const writer = await rawSocket(b.url, "invalidator");
  const quick = client(b.url);
  try {
    // How long one run of the slow query takes on this machine now.
    let first;
    const started = performance.now();
    const seen = new Promise((resolve) => {
      const values = [];
      watcher.onUpdate("messages:slowCount", { space: "slow", rounds: 400 }, (v) => {
        values.push(v);
        if (values.length === 1) (first = performance.now() - started), resolve();
      });
    });
    await seen;
    assert.ok(first > 200, `the slow query took only ${first} ms: too fast to show anything`);
    await quick.mutation("messages:send", { space: "elsewhere", body: "warm" });
    // This commit sends the slow query to run again (its reply leaves right after the commit);
    // the next write must not wait for that run.
    writer.connect(crypto.randomUUID());
    writer.send({ type: "Mutation", requestId: 0, udfPath: "messages:send", args: [{ space: "slow", body: "invalidate" }] });
    await writer.next((f) => f.type === "MutationResponse");
    const t0 = performance.now();
    await quick.mutation("messages:send", { space: "elsewhere", body: "quick" });
    const took = performance.now() - t0;
    assert.ok(took < first / 2, `an unrelated write took ${took.toFixed(0)} ms while a ${first.toFixed(0)} ms query re-ran`);
  } finally {
    await watcher.close();
    writer.ws.close();
    await quick.close();
  }
});

test("a query that ends its thread fails alone: its watcher hears the error, other queries go on", async () => {
  const a = await subscribed("crasher", [
    ["messages:crashOnDemand", { space: "boom" }],
    ["messages:list", { space: "calm" }],
  ]);
  const bystander = await subscribed("bystander", [["messages:list", { space: "calm" }]]);
  const w = client(b.url);
  try {
    await w.mutation("messages:send", { space: "boom", body: "crash" });
    const failed = await a.next((f) => f.type === "Transition" && f.modifications.some((m) => m.type === "QueryFailed"));
    const m = failed.modifications.find((x) => x.type === "QueryFailed");
    assert.equal(m.queryId, 0);
    assert.match(m.errorMessage.split("\n")[0], /Server Error: Query messages:crashOnDemand stopped the worker that ran it\.$/);
    await w.mutation("messages:send", { space: "calm", body: "still here" });
    const shows = (f) => f.type === "Transition" && f.modifications.some((x) => x.value?.[0]?.body === "still here");
    await Promise.all([a.next(shows), bystander.next(shows)]);
    // Many runs later the threads are all still there to run them.
    for (let i = 0; i < 20; i++) await w.mutation("messages:send", { space: "calm", body: `n${i}` });
    await bystander.next((f) => f.type === "Transition" && f.modifications.some((x) => x.value?.[0]?.body === "n19"));
    assert.equal(b.exited === undefined || (await Promise.race([b.exited.then(() => "exited"), Promise.resolve("running")])), "running");
  } finally {
    a.ws.close();
    bystander.ws.close();
    await w.close();
  }
});
