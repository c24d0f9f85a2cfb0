// Whether a caller may see a space or a company is kept between runs of their live
// queries, per caller: messages leave it as it was, but a sign-out or a new space must
// reach that caller's queries at once, and only theirs.
import { test } from "node:test";
import assert from "node:assert/strict";
import { until, watch } from "./helpers.mjs";
import { box, companyOf, keyed, signedInAll, testBackend } from "./companyFixture.mjs";

const world = testBackend();

test("kept access follows a sign-out and a new space at once, for that caller only", async () => {
  const [ada, bo, cy] = await signedInAll(world, ["ada", "bo", "cy"].map((n) => `${n}@access.test`));
  const companyId = await companyOf([ada, bo, cy]);
  const loop = await ada.c.mutation("spaces:create", { companyId, kind: "loop", name: "Plans", memberIds: [bo.userId] });
  await keyed(ada, [loop]);
  const lists = new Map([ada, bo].map((m) => [m, watch(m.c, "messages:list", { spaceId: loop })]));
  const rails = new Map([ada, bo, cy].map((m) => [m, watch(m.c, "spaces:mine", { companyId })]));
  const count = (m, n) => until(async () => lists.get(m).latest(), (v) => v?.length === n);
  // Messages run every member's queries on what was kept for them.
  for (let n = 1; n <= 3; n++) {
    await ada.c.mutation("messages:send", { spaceId: loop, enc: box(), mentionHandles: [] });
    await count(ada, n);
    await count(bo, n);
  }

  // A loop Cy is added to shows on Cy's rail, and only there.
  const cyLoop = await bo.c.mutation("spaces:create", { companyId, kind: "loop", name: "Lunch", memberIds: [cy.userId] });
  await until(async () => rails.get(cy).latest(), (v) => v?.some((r) => r._id === cyLoop));
  await until(async () => rails.get(bo).latest(), (v) => v?.some((r) => r._id === cyLoop));
  assert.ok(!rails.get(ada).latest().some((r) => r._id === cyLoop), "not on the rail of someone outside it");

  // Bo signs out: his queries answer as to an outsider at once, however long his token lives.
  await bo.c.action("auth:signOut", {});
  await until(async () => lists.get(bo).latest(), (v) => Array.isArray(v) && v.length === 0);
  await until(async () => rails.get(bo).latest(), (v) => Array.isArray(v) && v.length === 0);
  await ada.c.mutation("messages:send", { spaceId: loop, enc: box(), mentionHandles: [] });
  await count(ada, 4);
  assert.equal(lists.get(bo).latest().length, 0, "nothing reaches a signed-out session");
  assert.ok(rails.get(ada).latest().some((r) => r._id === loop), "the others keep theirs");
});
