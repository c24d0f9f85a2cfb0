// The same sample functions under convex-test and under our runtime must give
// the same results and the same failures.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { convexTest } from "convex-test";
import { startBackend } from "../testing/startBackend.mjs";
import { FIXTURES, bundle, client, until } from "./helpers.mjs";

let backend;
let live;

async function loadFixtureModules() {
  const names = ["schema", "messages"];
  const url = await bundle(names.map((n) => path.join(FIXTURES, `${n}.ts`)), "kivo-conformance");
  const modules = { "/convex/_generated/api.js": async () => ({}) };
  for (const n of names) modules[`/convex/${n}.ts`] = () => import(url(n));
  return { schema: (await modules["/convex/schema.ts"]()).default, modules };
}

before(async () => {
  backend = await startBackend({ functionsDir: FIXTURES });
  live = client(backend.url);
});
after(async () => {
  await live?.close();
  await backend?.stop();
});

/** Runs one scenario; ids are replaced by their order of appearance so both sides compare. */
async function outcome(api, scenario) {
  const ids = new Map();
  const norm = (v) => {
    if (typeof v === "string" && ids.has(v)) return ids.get(v);
    if (Array.isArray(v)) return v.map(norm);
    if (v && typeof v === "object") {
      const out = {};
      for (const [k, x] of Object.entries(v)) if (k !== "_creationTime" && k !== "continueCursor" && k !== "splitCursor" && k !== "pageStatus") out[k] = norm(x);
      return out;
    }
    return v;
  };
  const remember = (v) => {
    if (typeof v === "string" && !ids.has(v)) ids.set(v, `<id${ids.size}>`);
    return v;
  };
  const steps = [];
  const call = (kind) => async (name, args, expect) => {
    try {
      const value = await api[kind](name, args);
      // Ids differ between the two backends: name them by first appearance.
      const collect = (v) => {
        if (Array.isArray(v)) v.forEach(collect);
        else if (v && typeof v === "object") for (const [k, x] of Object.entries(v)) k === "_id" ? remember(x) : collect(x);
      };
      if (kind === "mutation" && typeof value === "string") remember(value);
      collect(value);
      steps.push({ ok: norm(value) });
      return value;
    } catch (e) {
      // The wording differs between the two; what the failure is about must not.
      steps.push({ failed: true, about: expect ? expect.test(String(e.message)) : String(e.message) });
      return undefined;
    }
  };
  // A read that waits for background work is recorded once, however often it had to poll.
  const settle = async (read) => {
    const mark = steps.length;
    const value = await api.settle(read);
    steps.splice(mark, steps.length - mark - 1);
    return value;
  };
  await scenario.run({ mutation: call("mutation"), query: call("query"), remember, settle });
  return steps;
}

const scenarios = [
  {
    name: "insert and read back in index order, both directions",
    run: async ({ mutation, query, remember }) => {
      for (const body of ["one", "two", "three"]) remember(await mutation("messages:send", { space: "s1", body }));
      await mutation("messages:send", { space: "s1-other", body: "elsewhere" });
      await query("messages:list", { space: "s1" });
      await query("messages:list", { space: "s1", limit: 2 });
      await query("messages:firstAndUnique", { space: "s1" });
      await query("messages:firstAndUnique", { space: "s1-other" });
      await query("messages:firstAndUnique", { space: "s1-none" });
    },
  },
  {
    name: "index ranges on a second field",
    run: async ({ mutation, query }) => {
      for (const rank of [5, 1, 3, 2, 4]) await mutation("messages:send", { space: "s2", body: `r${rank}`, rank });
      await mutation("messages:send", { space: "s2", body: "unranked" });
      await query("messages:ranked", { space: "s2" });
      await query("messages:ranked", { space: "s2", min: 2, max: 4 });
      await query("messages:ranked", { space: "s2", min: 3 });
      await query("messages:ranked", { space: "s2", max: 2 });
    },
  },
  {
    name: "filters",
    run: async ({ mutation, query }) => {
      await mutation("messages:send", { space: "s3", body: "needle" });
      await mutation("messages:send", { space: "s3", body: "high", rank: 9 });
      await mutation("messages:send", { space: "hidden", body: "secret", rank: 9 });
      await mutation("messages:send", { space: "s3", body: "low", rank: 1 });
      await query("messages:filtered", { tag: "needle" });
    },
  },
  {
    name: "pagination walks every row once",
    run: async ({ mutation, query }) => {
      for (let i = 0; i < 7; i++) await mutation("messages:send", { space: "s4", body: `m${i}` });
      let cursor = null;
      for (let n = 0; n < 5; n++) {
        const page = await query("messages:page", { space: "s4", paginationOpts: { numItems: 3, cursor } });
        if (!page || page.isDone) break;
        cursor = page.continueCursor;
      }
      await query("messages:page", { space: "s4", paginationOpts: { numItems: 7, cursor: null } });
      await query("messages:page", { space: "s4-empty", paginationOpts: { numItems: 2, cursor: null } });
    },
  },
  {
    name: "patch, replace and delete",
    run: async ({ mutation, query, remember }) => {
      const id = remember(await mutation("messages:send", { space: "s5", body: "orig", rank: 1, tags: ["a"] }));
      await mutation("messages:edit", { id, body: "patched" });
      await mutation("messages:edit", { id, rank: 2 });
      await mutation("messages:edit", { id, clearRank: true });
      await mutation("messages:swap", { id, body: "replaced" });
      await query("messages:list", { space: "s5" });
      await mutation("messages:remove", { id });
      await mutation("messages:edit", { id, body: "gone" }, /exist/);
      await query("messages:list", { space: "s5" });
    },
  },
  {
    name: "argument validation and thrown errors",
    run: async ({ mutation, query }) => {
      await mutation("messages:send", { space: "s6" }, /`body`/);
      await mutation("messages:send", { space: "s6", body: "x", extra: true }, /`extra`/);
      await mutation("messages:send", { space: 6, body: "x" }, /string/);
      await mutation("messages:send", { space: "s6", body: "   " }, /Body is required/);
      await mutation("messages:sendThenFail", { space: "s6" }, /Failed after writing/);
      await query("messages:list", { space: "s6" });
      await mutation("messages:edit", { id: "not-an-id" }, /messages/);
    },
  },
  {
    name: "normalizeId",
    run: async ({ mutation, query, remember }) => {
      const id = remember(await mutation("messages:send", { space: "s7", body: "x" }));
      await query("messages:normalize", { text: id });
      await query("messages:normalize", { text: "nonsense" });
    },
  },
  {
    name: "anonymous identity",
    run: async ({ query }) => {
      await query("messages:whoami", {});
    },
  },
  {
    name: "scheduled functions run after the mutation that scheduled them",
    run: async ({ mutation, query, settle }) => {
      await mutation("messages:later", { kind: "soon", delayMs: 0 });
      await settle(async () => (await query("messages:events", {})) ?? []);
    },
  },
];

for (const scenario of scenarios) {
  test(`conformance: ${scenario.name}`, async () => {
    const { schema, modules } = await loadFixtureModules();
    const t = convexTest(schema, modules);
    const reference = await outcome(
      {
        mutation: (n, a) => t.mutation(n, a),
        query: (n, a) => t.query(n, a),
        settle: async (read) => {
          await new Promise((r) => setTimeout(r, 100));
          await t.finishInProgressScheduledFunctions();
          return read();
        },
      },
      scenario,
    );
    const ours = await outcome(
      {
        mutation: (n, a) => live.mutation(n, a),
        query: (n, a) => live.query(n, a),
        settle: (read) => until(read, (events) => events.length > 0),
      },
      scenario,
    );
    assert.deepEqual(ours, reference);
  });
}
