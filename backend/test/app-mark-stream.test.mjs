// A stream of read marks in a loop whose members all hold its page: a page touched
// while it runs runs again, and every page must end with everyone's last mark; the
// runs are counted as the read marks'.
import { test } from "node:test";
import assert from "node:assert/strict";
import { until, watch } from "./helpers.mjs";
import { companyOf, signedInAll, testBackend } from "./companyFixture.mjs";

const world = testBackend();
const SIZE = 12;
const ROUNDS = 3;
const health = async () => (await fetch(`${world.url}/health`)).json();
const markRuns = (h) => h.byCause?.["read mark"]?.["spaces:get"] ?? 0;

test("read marks sent all at once reach every page in full, counted as read marks", { timeout: 60_000 }, async () => {
  const members = await signedInAll(world, Array.from({ length: SIZE }, (_, i) => `m${i}@stream.test`));
  const companyId = await companyOf(members);
  const [owner, ...rest] = members;
  const spaceId = await owner.c.mutation("spaces:create", { companyId, kind: "loop", name: "Stream", memberIds: rest.map((m) => m.userId) });
  const views = members.map((m) => watch(m.c, "spaces:get", { spaceId }));
  await until(async () => views.every((v) => v.latest() !== undefined && v.latest() !== null), Boolean);
  await until(health, (h) => h.running === 0);
  const before = await health();
  for (let round = 0; round < ROUNDS; round++) await Promise.all(members.map((m) => m.c.mutation("spaces:markRead", { spaceId })));
  // Each member's own mark, as their own page has it once everything settled.
  const own = await Promise.all(members.map((m) => until(() => m.c.query("spaces:get", { spaceId }), (v) => v.lastReadAt > 0)));
  const finalMarks = new Map(members.map((m, i) => [m.userId, own[i].lastReadAt]));
  const upToDate = (i) => {
    const v = views[i].latest();
    return v?.readers.length === SIZE - 1 && v.readers.every((r) => r.lastReadAt === finalMarks.get(r.userId)) && v.lastReadAt === own[i].lastReadAt;
  };
  await until(async () => members.every((_, i) => upToDate(i)), Boolean);
  for (const [i, m] of members.entries()) assert.ok(!views[i].latest().readers.some((r) => r.userId === m.userId), "the viewer is left out");
  const after = await until(health, (h) => h.running === 0);
  const runs = markRuns(after) - markRuns(before);
  assert.ok(runs >= SIZE, `every page ran at least once for the marks (${runs})`);
});
