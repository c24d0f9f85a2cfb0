// A loop of 40: each member's page lists every other member's read mark, in the same
// order for all, less their own, however the list shared by all is cut into runs.
import { test } from "node:test";
import assert from "node:assert/strict";
import { until, watch } from "./helpers.mjs";
import { companyOf, signedInAll, testBackend } from "./companyFixture.mjs";

const world = testBackend();
const SIZE = 40;

test("in a big loop every member gets the others' read marks, less their own, and sees one move", async () => {
  const members = await signedInAll(world, Array.from({ length: SIZE }, (_, i) => `m${String(i).padStart(2, "0")}@readers.test`));
  const companyId = await companyOf(members);
  const [owner, ...rest] = members;
  const spaceId = await owner.c.mutation("spaces:create", { companyId, kind: "loop", name: "All hands", memberIds: rest.map((m) => m.userId) });
  for (const m of members) await m.c.mutation("spaces:markRead", { spaceId });
  // Viewers at the start, inside and at the end of the list, whatever order it takes.
  const viewers = [0, 15, 16, 17, SIZE - 1].map((i) => members[i]);
  const views = new Map(viewers.map((m) => [m, watch(m.c, "spaces:get", { spaceId })]));
  const everyone = (v) => v?.readers.length === SIZE - 1;
  const seen = new Map();
  for (const m of viewers) seen.set(m, await until(async () => views.get(m).latest(), everyone));
  // Everyone in one order: the first viewer's list, with them where the second viewer has them.
  const ids = (m) => seen.get(m).readers.map((r) => r.userId);
  const order = ids(viewers[0]);
  order.splice(ids(viewers[1]).indexOf(viewers[0].userId), 0, viewers[0].userId);
  assert.equal(new Set(order).size, SIZE, "every member once");
  const marks = new Map();
  for (const [m, view] of seen) {
    assert.deepEqual(ids(m), order.filter((id) => id !== m.userId), "the list of all less the viewer, in the same order");
    for (const r of view.readers) {
      assert.equal(marks.get(r.userId) ?? r.lastReadAt, r.lastReadAt, "everyone sees the same mark of a member");
      marks.set(r.userId, r.lastReadAt);
    }
  }
  for (const [m, view] of seen) assert.equal(view.lastReadAt, marks.get(m.userId), "a member's own mark is the one others see");

  // One member's mark moves: every viewer but them sees the new mark at its place; they see their own.
  const mover = members[16];
  const before = marks.get(mover.userId);
  await new Promise((r) => setTimeout(r, 5));
  await mover.c.mutation("spaces:markRead", { spaceId });
  for (const m of viewers) {
    const moved = (v) => (m === mover ? v?.lastReadAt > before : v?.readers.find((r) => r.userId === mover.userId)?.lastReadAt > before);
    const view = await until(async () => views.get(m).latest(), moved);
    assert.equal(view.readers.length, SIZE - 1);
    assert.ok(!view.readers.some((r) => r.userId === m.userId));
  }
});
