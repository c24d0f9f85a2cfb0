// A query worker carries the running function's context along promises alone: each
// case here sees, at every step, the context AsyncLocalStorage would give it, across
// nested runs awaited one after the other or side by side, and nothing once a run ends.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { AsyncLocalStorage } from "node:async_hooks";
import { fileURLToPath } from "node:url";
import { bundle } from "./helpers.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const url = await bundle([path.join(here, "..", "src", "runtime", "promiseContext.ts")], "kivo-promise-context-test");
const { promiseContext } = await import(url("promiseContext"));

const tick = () => Promise.resolve();
const later = () => new Promise((resolve) => setImmediate(resolve));

/** Each case gets the context and `see(label)`, which notes the context there. */
const CASES = [
  [
    "awaits in one run",
    async (ctx, see) => {
      await ctx.run("A", async () => {
        see("start");
        await tick();
        see("after a resolved promise");
        await later();
        see("after a macrotask's promise");
      });
      see("outside");
    },
  ],
  [
    "a nested run awaited, then its caller goes on",
    async (ctx, see) => {
      await ctx.run("A", async () => {
        const inner = await ctx.run("B", async () => {
          await tick();
          see("inner");
          return 1;
        });
        see(`outer got ${inner}`);
        await tick();
        see("outer after");
      });
    },
  ],
  [
    "nested runs side by side, their awaits interleaved",
    async (ctx, see) => {
      await ctx.run("A", async () => {
        const child = (name, steps) =>
          ctx.run(name, async () => {
            for (let i = 0; i < steps; i++) {
              await (i % 2 ? later() : tick());
              see(`${name} step ${i}`);
            }
            return name;
          });
        const both = await Promise.all([child("B", 4), child("C", 3), ctx.run("D", () => Promise.resolve("D"))]);
        see(`outer got ${both.join("")}`);
      });
    },
  ],
  [
    "a promise made in one run and awaited in another: the awaiting run's",
    async (ctx, see) => {
      let release;
      const gate = ctx.run("A", () => new Promise((resolve) => (release = resolve)));
      const waiting = ctx.run("B", async () => {
        await gate;
        see("awaited in B");
      });
      ctx.run("C", () => release());
      await waiting;
    },
  ],
  [
    "then and catch callbacks take the run they were given in",
    async (ctx, see) => {
      let fail;
      const failing = new Promise((_, reject) => (fail = reject));
      const chained = ctx.run("A", () => failing.catch(() => see("catch")).then(() => see("then")));
      fail(new Error("x"));
      await chained;
      see("outside");
    },
  ],
  [
    "a failed await caught, and a run that throws at once",
    async (ctx, see) => {
      await ctx.run("A", async () => {
        try {
          await ctx.run("B", async () => {
            await tick();
            throw new Error("inner");
          });
        } catch {
          see("caught");
        }
        try {
          ctx.run("C", () => {
            throw new Error("at once");
          });
        } catch {
          see("thrown");
        }
      });
    },
  ],
  [
    "an async generator's steps",
    async (ctx, see) => {
      async function* steps() {
        for (let i = 0; i < 3; i++) {
          await tick();
          see(`yield ${i}`);
          yield i;
        }
      }
      await ctx.run("A", async () => {
        for await (const i of steps()) see(`took ${i}`);
      });
    },
  ],
  [
    "nothing after a run, in a microtask or a macrotask",
    async (ctx, see) => {
      ctx.run("A", () => tick().then(() => see("its own then")));
      see("right after");
      await tick();
      see("a microtask later");
      await later();
      see("a macrotask later");
    },
  ],
  [
    "nothing in a callback that runs after a run's last reaction",
    async (ctx, see) => {
      ctx.run("A", () => tick().then(() => see("its last reaction")));
      await new Promise((resolve) =>
        setImmediate(() => {
          see("a callback");
          resolve();
        }),
      );
    },
  ],
];

async function trace(ctx, run) {
  const seen = [];
  await run(ctx, (label) => seen.push(`${label}: ${ctx.getStore() ?? "none"}`));
  return seen;
}

test("the context is AsyncLocalStorage's at every step", async (t) => {
  const ctx = promiseContext();
  t.after(() => ctx.stop());
  for (const [name, run] of CASES) {
    const expected = await trace(new AsyncLocalStorage(), run);
    assert.deepEqual(await trace(ctx, run), expected, name);
  }
});

test("the expected traces name the runs (the cases check something)", async () => {
  const seen = await trace(new AsyncLocalStorage(), CASES[2][1]);
  assert.ok(seen.includes("B step 3: B") && seen.includes("C step 2: C") && seen.includes("outer got BCD: A"), seen.join("\n"));
});
