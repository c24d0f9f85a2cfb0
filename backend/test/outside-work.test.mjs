// Slow pure work a mutation asks for is done outside the write lock: other writers go
// on meanwhile, the mutation's answer and writes come from the run that had the
// answer, and a failure of the work is the mutation's failure.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startBackend } from "../testing/startBackend.mjs";
import { FIXTURES, httpClient, errorText } from "./helpers.mjs";

let b;
before(async () => (b = await startBackend({ functionsDir: FIXTURES })));
after(async () => b?.stop());

const stored = async (space) => (await httpClient(b.url).query("messages:list", { space })).map((m) => m.body).sort();

const cases = [
  { name: "answered", args: { ms: 300 }, outcome: "slept 300 ms", bodies: ["asked", "slept 300 ms"] },
  { name: "a run that goes on without the answer does not count", args: { ms: 300, swallow: true }, outcome: "slept 300 ms", bodies: ["asked", "slept 300 ms"] },
  { name: "the work fails", args: { ms: 100, fail: true }, outcome: "failed: The work failed.", bodies: [] },
];

for (const { name, args, outcome, bodies } of cases) {
  test(`work outside the lock: ${name}`, async () => {
    const space = `outside-${name}`;
    const got = await httpClient(b.url).mutation("outside:slowAnswer", { space, ...args }).then(
      (v) => v,
      (e) => `failed: ${errorText(e)}`,
    );
    assert.equal(got, outcome);
    assert.deepEqual(await stored(space), bodies);
  });
}

test("other writers are served while a mutation's work is done", async () => {
  // Clients of their own: one client's mutations are applied in order.
  const c = () => httpClient(b.url);
  const order = [];
  const slow = c().mutation("outside:slowAnswer", { space: "slow", ms: 1500 }).then(() => order.push("slow"));
  await new Promise((r) => setTimeout(r, 100));
  const sends = Array.from({ length: 5 }, (_, i) => c().mutation("messages:send", { space: "beside", body: `b${i}` }).then(() => order.push(`b${i}`)));
  await Promise.all([slow, ...sends]);
  assert.equal(order.at(-1), "slow", order.join(" "));
  assert.deepEqual(await stored("beside"), ["b0", "b1", "b2", "b3", "b4"]);
});
