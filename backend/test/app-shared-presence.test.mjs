// A heartbeat of someone already in a space changes nothing its members are shown:
// once the shared part that says who is here has come out the same after a beat, the
// next beats compute it once again, find it the same, and no member's page or rail
// runs again. Typing does change it, and reaches them all.
import { test } from "node:test";
import assert from "node:assert/strict";
import { until, watch } from "./helpers.mjs";
import { box, keyed, testBackend, threeInALoop } from "./companyFixture.mjs";

const world = testBackend();
const health = async () => (await fetch(`${world.url}/health`)).json();

test("a plain heartbeat re-runs no member's live queries; typing re-runs them and shows", async () => {
  const { members, companyId, loop } = await threeInALoop(world, "beat.test", "Beats");
  const [, bo] = members;
  const pages = members.map((m) => watch(m.c, "spaces:get", { spaceId: loop }));
  const rails = members.map((m) => watch(m.c, "spaces:mine", { companyId }));
  const railRow = (i) => rails[i].latest()?.find((r) => r._id === loop);

  await bo.c.mutation("presence:heartbeat", { spaceId: loop });
  await until(async () => pages[0].latest(), (v) => v?.here.length === 1);
  await until(async () => railRow(2), (r) => r?.hereNow === 1);
  await until(health, (h) => h.running === 0);

  // Never seen the same after a beat yet: the members run at once, and find it the same.
  const first = await health();
  await bo.c.mutation("presence:heartbeat", { spaceId: loop });
  const learnt = await until(health, (h) => h.runs > first.runs && h.running === 0);
  assert.equal(learnt.checks, first.checks, "not computed alone first");

  const before = await health();
  const shown = pages.map((p) => p.values.length);
  await bo.c.mutation("presence:heartbeat", { spaceId: loop });
  const after = await until(health, (h) => h.unchanged > before.unchanged && h.running === 0);
  assert.equal(after.runs, before.runs, "no live query ran again");
  assert.equal(after.checks - before.checks, 1, "the shared part was computed once");
  assert.deepEqual(pages.map((p) => p.latest().here.map((h) => h.name)), [["Bo"], ["Bo"], ["Bo"]]);
  assert.deepEqual(pages.map((p) => p.values.length), shown, "nobody was sent anything new");

  await bo.c.mutation("presence:heartbeat", { spaceId: loop, typing: true });
  const typing = await until(async () => pages[0].latest(), (v) => v.typing.length === 1);
  assert.equal(typing.typing[0].name, "Bo");
  assert.deepEqual((await until(async () => railRow(2), (r) => r.typing.length === 1)).typing.map((t) => t.name), ["Bo"]);
  assert.deepEqual(pages[1].latest().typing, [], "Bo is not shown his own typing");
  assert.ok((await health()).runs > after.runs);
  for (const w of [...pages, ...rails]) w.unsubscribe();
});

test("arrival, typing and its end reach every member; each gets their own fields from the shared parts", async () => {
  const { members, companyId, loop } = await threeInALoop(world, "arrive.test", "Arrivals");
  const [ada, bo, cy] = members;
  await keyed(ada, [loop]);
  const pages = members.map((m) => watch(m.c, "spaces:get", { spaceId: loop }));
  const rails = members.map((m) => watch(m.c, "spaces:mine", { companyId }));
  const railRow = (i) => rails[i].latest()?.find((r) => r._id === loop);
  const names = (list) => list.map((x) => x.name);
  const everyone = async (check) => {
    for (const i of [0, 1, 2]) {
      await until(async () => pages[i].latest(), (v) => v && check(v, i, "page"));
      await until(async () => railRow(i), (r) => r && check(r, i, "rail"));
    }
  };

  await ada.c.mutation("presence:heartbeat", { spaceId: loop });
  await cy.c.mutation("spaces:markRead", { spaceId: loop });
  await everyone((v, _i, kind) => (kind === "page" ? v.here.length === 1 : true));
  // Bo arrives: everyone's page and rail hears of it, the rail counting others only.
  await bo.c.mutation("presence:heartbeat", { spaceId: loop });
  await everyone((v, i, kind) => (kind === "page" ? names(v.here).join() === "Ada,Bo" : v.hereNow === [1, 1, 2][i]));
  // Each member's own fields, from parts every member shares.
  assert.deepEqual(pages.map((p) => p.latest().lastReadAt > 0), [false, false, true], "only Cy has read");
  assert.deepEqual(pages.map((p) => p.latest().readers.map((r) => r.name)), [["Cy"], ["Cy"], []], "nobody is listed among their own readers");

  // Bo types: shown to the others, never to Bo; a message of his ends it for everyone.
  await bo.c.mutation("presence:heartbeat", { spaceId: loop, typing: true });
  await everyone((v, i) => names(v.typing).join() === (i === 1 ? "" : "Bo"));
  await bo.c.mutation("messages:send", { spaceId: loop, enc: box(), mentionHandles: [] });
  await everyone((v) => v.typing.length === 0);
  assert.deepEqual(railRow(1).preview.who, "You");
  assert.deepEqual(railRow(0).preview.who, "Bo");
  for (const w of [...pages, ...rails]) w.unsubscribe();
});
