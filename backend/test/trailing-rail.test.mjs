// The rail trails the open conversation in the query line: with the one worker busy
// under a burst of messages into a space most members only see in their rail, every
// member still ends with the newest rail row, and the member holding the conversation
// gets every message, in order.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startBackend } from "../testing/startBackend.mjs";
import { until, watch } from "./helpers.mjs";
import { box, companyOf, keyed, signedInAll } from "./companyFixture.mjs";

const world = { url: "", clients: [] };
let backend;
before(async () => {
  // A bound longer than the test: the rails only get their turn once the lists are done.
  backend = await startBackend({ env: { KIVO_QUERY_WORKERS: "1", KIVO_TRAIL_MS: "60000" } });
  world.url = backend.url;
});
after(async () => {
  for (const c of world.clients) await c.close();
  await backend?.stop();
});

test("members who only see a busy space in their rail still get its newest row; its holder gets every message in order", async () => {
  const members = await signedInAll(world, Array.from({ length: 12 }, (_, i) => `m${i}@trail.test`));
  const [holder, ...others] = members;
  const companyId = await companyOf(members);
  const spaceId = await holder.c.mutation("spaces:create", { companyId, kind: "loop", name: "Busy", memberIds: others.map((m) => m.userId) });
  await keyed(holder, [spaceId]);
  const list = watch(holder.c, "messages:list", { spaceId });
  const rails = members.map((m) => watch(m.c, "spaces:mine", { companyId }));
  const rowOf = (rail) => rail.latest()?.find((r) => r._id === spaceId);
  await until(async () => rails.every(rowOf) && list.latest(), Boolean);

  // A burst, each send's wave landing while the worker still runs the one before.
  const sent = [];
  for (let i = 0; i < 20; i++) sent.push(box());
  await Promise.all(sent.map((enc) => holder.c.mutation("messages:send", { spaceId, enc, mentionHandles: [] })));
  const newest = (await holder.c.query("messages:list", { spaceId })).at(-1).enc.iv;

  await until(async () => list.latest(), (l) => l.length === sent.length);
  assert.deepEqual(list.latest().map((m) => m.enc.iv), (await holder.c.query("messages:list", { spaceId })).map((m) => m.enc.iv));
  // Each page shown holds the one before it: no message skipped back or reordered.
  const ivs = list.values.map((l) => l.map((m) => m.enc.iv));
  for (let i = 1; i < ivs.length; i++) assert.deepEqual(ivs[i].slice(0, ivs[i - 1].length), ivs[i - 1], `page ${i}`);
  for (const [i, rail] of rails.entries()) {
    const row = await until(async () => rowOf(rail), (r) => r?.preview?.enc?.iv === newest, 10_000);
    assert.equal(row.unread, i === 0 ? 0 : sent.length, `member ${i}`);
  }
});
