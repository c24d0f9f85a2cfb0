// Each member's rail row is built from parts read once for all members of a space
// and a part of their own kept until it changes: after a message, a mention, a read
// mark or a new name, every member's row must still read as their own.
import { test } from "node:test";
import assert from "node:assert/strict";
import { until, watch } from "./helpers.mjs";
import { box, companyOf, keyed, signedInAll, testBackend } from "./companyFixture.mjs";

const world = testBackend();

test("every member's rail row stays their own while its shared parts are read once", async () => {
  const [ada, bo, cy] = await signedInAll(world, ["ada", "bo", "cy"].map((n) => `${n}@rail.test`));
  const companyId = await companyOf([ada, bo, cy]);
  for (const [m, name] of [[ada, "Ada"], [bo, "Bo"], [cy, "Cy"]]) await m.c.mutation("profiles:updateSettings", { companyId, name });
  const loop = await ada.c.mutation("spaces:create", { companyId, kind: "loop", name: "Plans", memberIds: [bo.userId, cy.userId] });
  const duet = await bo.c.mutation("spaces:openDuet", { companyId, withUserId: ada.userId });
  const newKey = await keyed(ada, [loop, duet]);
  const cyHandle = (await ada.c.query("companies:members", { companyId })).find((p) => p.userId === cy.userId).handle;

  const rails = new Map([ada, bo, cy].map((m) => [m, watch(m.c, "spaces:mine", { companyId })]));
  const row = (m, spaceId, ok) => until(async () => rails.get(m).latest()?.find((r) => r._id === spaceId), (r) => r !== undefined && ok(r));

  // One message into the loop, mentioning Cy: each row counts it, or not, for its own member.
  await bo.c.mutation("messages:send", { spaceId: loop, enc: box(), mentionHandles: [cyHandle] });
  const seen = async (m, spaceId) => {
    const { unread, mentionsMe, preview } = await row(m, spaceId, (r) => r.preview !== null);
    return { unread, mentionsMe, who: preview.who };
  };
  assert.deepEqual(await seen(ada, loop), { unread: 1, mentionsMe: false, who: "Bo" });
  assert.deepEqual(await seen(bo, loop), { unread: 0, mentionsMe: false, who: "You" });
  assert.deepEqual(await seen(cy, loop), { unread: 1, mentionsMe: true, who: "Bo" });

  // Cy reads it: Cy's row clears, Ada's does not.
  await cy.c.mutation("spaces:markRead", { spaceId: loop });
  await row(cy, loop, (r) => r.unread === 0 && !r.mentionsMe);
  assert.deepEqual(await seen(ada, loop), { unread: 1, mentionsMe: false, who: "Bo" });

  // A message in the duet reaches its two rows only; the others' loop rows are as they were.
  await ada.c.mutation("messages:send", { spaceId: duet, enc: box(), mentionHandles: [] });
  assert.equal((await row(bo, duet, (r) => r.unread === 1)).other.name, "Ada");
  await row(ada, duet, (r) => r.preview?.who === "You" && r.unread === 0);
  assert.equal(rails.get(cy).latest().some((r) => r._id === duet), false);
  assert.deepEqual(await seen(ada, loop), { unread: 1, mentionsMe: false, who: "Bo" });

  // The other side of a duet renames: the row kept for Bo follows.
  await ada.c.mutation("profiles:updateSettings", { companyId, name: "Ada Lovelace" });
  const renamed = await row(bo, duet, (r) => r.name === "Ada Lovelace");
  assert.equal(renamed.other.name, "Ada Lovelace");
  assert.equal(renamed.unread, 1);

  // Cy leaves the company: the rail is empty at once, and stays so as the others talk on.
  await ada.c.mutation("companies:removeMember", { companyId, userId: cy.userId });
  await until(async () => rails.get(cy).latest(), (v) => Array.isArray(v) && v.length === 0);
  // Cy's leaving retired the loop's key: what is written next is sealed under a new one.
  const { version } = await newKey(loop);
  await bo.c.mutation("messages:send", { spaceId: loop, enc: box(version), mentionHandles: [cyHandle] });
  await row(ada, loop, (r) => r.unread === 2);
  const cyRails = rails.get(cy).values;
  assert.ok(cyRails.slice(cyRails.findIndex((v) => v.length === 0)).every((v) => v.length === 0), "nothing reaches Cy after removal");
  for (const w of rails.values()) w.unsubscribe();
});

test("the other side's read marks in a duet send no part of a member's rail to run again", async () => {
  const health = async () => (await fetch(`${world.url}/health`)).json();
  const [ada, bo] = await signedInAll(world, ["ada", "bo"].map((n) => `${n}@duet-marks.test`));
  const companyId = await companyOf([ada, bo]);
  const duet = await bo.c.mutation("spaces:openDuet", { companyId, withUserId: ada.userId });
  await keyed(ada, [duet]);
  await ada.c.mutation("messages:send", { spaceId: duet, enc: box(), mentionHandles: [] });
  const rail = watch(ada.c, "spaces:mine", { companyId });
  await until(async () => rail.latest()?.find((r) => r._id === duet), (r) => r?.preview?.who === "You");
  const before = await until(health, (h) => h.running === 0);

  // Bo's marks rewrite Bo's row of the duet, which Ada's row does not show.
  for (let i = 0; i < 3; i++) await bo.c.mutation("spaces:markRead", { spaceId: duet });
  const after = await until(health, (h) => h.running === 0);
  assert.deepEqual({ runs: after.runs - before.runs, checks: after.checks - before.checks }, { runs: 0, checks: 0 });
  const row = rail.latest().find((r) => r._id === duet);
  assert.equal(row.name, row.other?.name);
  assert.notEqual(row.name, "Former member");
  rail.unsubscribe();
});
