// In a space past the size that shows read marks at once, the others see a member's
// marks through a copy made at most once a second. The member's own page takes their
// mark from that copy too: it is sent to them again once per copy, as to everyone
// else, not once per mark of theirs, and ends with their last mark.
import { test } from "node:test";
import assert from "node:assert/strict";
import { setTimeout as sleep } from "node:timers/promises";
import { until, watch } from "./helpers.mjs";
import { companyOf, signedInAll, testBackend } from "./companyFixture.mjs";

const world = testBackend();
// Past the 50 members whose marks the others see at once.
const SIZE = 52;
const MARKS = 5;
const health = async () => (await fetch(`${world.url}/health`)).json();

let company = null;
const companyOnce = async () => {
  company ??= (async () => {
    const members = await signedInAll(world, Array.from({ length: SIZE }, (_, i) => `m${i}@own-mark.test`));
    return { members, companyId: await companyOf(members) };
  })();
  return await company;
};

for (const kind of ["commons", "loop"]) {
  test(`in a big ${kind} a member's own page is sent again per copy of the marks, not per mark`, { timeout: 120_000 }, async () => {
    const { members, companyId } = await companyOnce();
    const [owner, marker, observer] = members;
    const spaceId = await owner.c.mutation("spaces:create", {
      companyId,
      kind,
      name: `Big ${kind}`,
      ...(kind === "loop" ? { memberIds: members.slice(1).map((m) => m.userId) } : {}),
    });
    const mine = watch(marker.c, "spaces:get", { spaceId });
    const theirs = watch(observer.c, "spaces:get", { spaceId });
    const shownToOthers = () => theirs.latest()?.readers.find((r) => r.userId === marker.userId)?.lastReadAt;
    const settled = async () => {
      // The copy comes within a second of the last mark.
      await sleep(1_500);
      await until(health, (h) => h.running === 0);
      return await until(async () => mine.latest(), (v) => v?.lastReadAt > 0 && v.lastReadAt === shownToOthers());
    };

    await marker.c.mutation("spaces:markRead", { spaceId });
    const first = (await settled()).lastReadAt;
    const [mineBefore, theirsBefore] = [mine.values.length, theirs.values.length];
    for (let i = 0; i < MARKS; i++) await marker.c.mutation("spaces:markRead", { spaceId });
    const last = (await settled()).lastReadAt;

    assert.ok(last > first, "the page ends with the last mark");
    const copies = theirs.values.length - theirsBefore;
    assert.ok(copies >= 1 && copies < MARKS, `the marks reached the others in fewer copies than marks (${copies})`);
    assert.equal(mine.values.length - mineBefore, copies, "the marker's page was sent as often as the others'");
    mine.unsubscribe();
    theirs.unsubscribe();
  });
}
