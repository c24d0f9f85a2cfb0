// A member's read marks rewrite their row of the space, which also holds how far their
// screen has celebrated reactions to their messages: the reactions waiting for them run
// again on a mark only once there are reactions to weigh against that watermark.
import { test } from "node:test";
import assert from "node:assert/strict";
import { until, watch } from "./helpers.mjs";
import { box, companyOf, keyed, signedInAll, testBackend } from "./companyFixture.mjs";

const world = testBackend();
const health = async () => (await fetch(`${world.url}/health`)).json();

test("marks of a member nobody reacted to leave their waiting reactions alone; a reaction shows at once", async () => {
  const [ada, bo] = await signedInAll(world, ["ada", "bo"].map((n) => `${n}@celebrations.test`));
  const companyId = await companyOf([ada, bo]);
  const spaceId = await ada.c.mutation("spaces:create", { companyId, kind: "commons", name: "All" });
  await keyed(ada, [spaceId]);
  const messageId = await bo.c.mutation("messages:send", { spaceId, enc: box(), mentionHandles: [] });
  const waiting = watch(bo.c, "reactions:forMe", { spaceId });
  await until(async () => waiting.latest(), (v) => Array.isArray(v));
  const marks = async () => {
    const before = await until(health, (h) => h.running === 0);
    for (let i = 0; i < 3; i++) await bo.c.mutation("spaces:markRead", { spaceId });
    const after = await until(health, (h) => h.running === 0);
    return { runs: after.runs - before.runs, checks: after.checks - before.checks };
  };
  assert.deepEqual(await marks(), { runs: 0, checks: 0 });

  await ada.c.mutation("messages:react", { messageId, emoji: "🎉" });
  const [shown] = await until(async () => waiting.latest(), (v) => v.length === 1);
  assert.equal(shown.emoji, "🎉");
  waiting.unsubscribe();
});
