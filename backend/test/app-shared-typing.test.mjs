// Who is typing comes from a part kept for every member of a space, but whether they
// still type is a question of the clock: a run after the typing window has passed must
// leave them out for every member, though the kept part still names them.
import { test } from "node:test";
import assert from "node:assert/strict";
import { until, watch } from "./helpers.mjs";
import { box, keyed, testBackend, threeInALoop } from "./companyFixture.mjs";

const world = testBackend();
// The window the server gives a typing mark, and a margin for the clocks of the run.
const TYPING_WINDOW_MS = 6_000;

test("typing shown from a kept part ends with the clock for every member, and never shows to the typist", async () => {
  const { members, companyId, loop } = await threeInALoop(world, "typing.test", "Typing");
  const [ada, bo, cy] = members;
  await keyed(ada, [loop]);
  const rails = members.map((m) => watch(m.c, "spaces:mine", { companyId }));
  const pages = members.map((m) => watch(m.c, "spaces:get", { spaceId: loop }));
  const railRow = (i) => rails[i].latest()?.find((r) => r._id === loop);
  const typingNames = (typing) => typing.map((t) => t.name);

  await bo.c.mutation("presence:heartbeat", { spaceId: loop, typing: true });
  const typedAt = Date.now();
  for (const i of [0, 2]) {
    assert.deepEqual(typingNames((await until(async () => railRow(i), (r) => r?.typing.length === 1)).typing), ["Bo"]);
    assert.deepEqual(typingNames((await until(async () => pages[i].latest(), (v) => v?.typing.length === 1)).typing), ["Bo"]);
  }
  assert.deepEqual(railRow(1).typing, [], "Bo's own rail does not show him typing");
  assert.deepEqual(pages[1].latest().typing, [], "nor does his page");

  // Past the window nothing was written about Bo: the part who is here is the one kept.
  // A message re-runs every rail, and a read mark every page: both are run by the clock of now.
  await new Promise((r) => setTimeout(r, Math.max(0, typedAt + TYPING_WINDOW_MS + 500 - Date.now())));
  await ada.c.mutation("messages:send", { spaceId: loop, enc: box(), mentionHandles: [] });
  await cy.c.mutation("spaces:markRead", { spaceId: loop });
  for (const i of [0, 2]) {
    const row = await until(async () => railRow(i), (r) => r?.preview !== null);
    assert.deepEqual(row.typing, [], `member ${i}'s rail after the window`);
    assert.equal(row.hereNow, 1, "Bo is still here, only no longer typing");
  }
  const adaPage = await until(async () => pages[0].latest(), (v) => v?.readers.some((r) => r.userId === cy.userId));
  assert.deepEqual(adaPage.typing, [], "Ada's page after the window");
  assert.deepEqual(typingNames(adaPage.here), ["Bo"]);
  const cyPage = await until(async () => pages[2].latest(), (v) => v?.lastReadAt > 0);
  assert.deepEqual(cyPage.typing, [], "Cy's page after the window");
  for (const w of [...rails, ...pages]) w.unsubscribe();
});
