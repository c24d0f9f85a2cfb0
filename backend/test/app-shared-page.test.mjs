// Members of one space share one run of its page on our runtime: each of them must
// still get their own fields (their message, their reaction, a mention of them, their
// read mark), and one removed from the company stops getting the page at once.
import { test } from "node:test";
import assert from "node:assert/strict";
import { until, watch } from "./helpers.mjs";
import { box, companyOf, keyed, signedInAll, testBackend } from "./companyFixture.mjs";

const world = testBackend();

test("members sharing one page each get their own fields, and one removed stops getting it at once", async () => {
  const [ada, bo, cy] = await signedInAll(world, ["ada", "bo", "cy"].map((n) => `${n}@shared.test`));
  const companyId = await companyOf([ada, bo, cy]);
  const spaceId = await ada.c.mutation("spaces:create", { companyId, kind: "loop", name: "Plans", memberIds: [bo.userId, cy.userId] });
  const newKey = await keyed(ada, [spaceId]);
  const cyHandle = (await ada.c.query("companies:members", { companyId })).find((p) => p.userId === cy.userId).handle;

  const lists = new Map([ada, bo, cy].map((m) => [m, watch(m.c, "messages:list", { spaceId })]));
  const views = new Map([ada, bo, cy].map((m) => [m, watch(m.c, "spaces:get", { spaceId })]));
  const sent = await bo.c.mutation("messages:send", { spaceId, enc: box(), mentionHandles: [cyHandle] });
  await cy.c.mutation("messages:react", { messageId: sent, emoji: "👍" });
  const own = async (m) => {
    const list = await until(async () => lists.get(m).latest(), (v) => v?.length === 1 && v[0].reactions.length === 1);
    const [{ mine, mentionsMe, reactions }] = list;
    return { mine, mentionsMe, reacted: reactions[0].mine, count: reactions[0].count };
  };
  assert.deepEqual(await own(ada), { mine: false, mentionsMe: false, reacted: false, count: 1 });
  assert.deepEqual(await own(bo), { mine: true, mentionsMe: false, reacted: false, count: 1 });
  assert.deepEqual(await own(cy), { mine: false, mentionsMe: true, reacted: true, count: 1 });

  // Bo's read mark is his own and one of the readers' for the others.
  await bo.c.mutation("spaces:markRead", { spaceId });
  const boView = await until(async () => views.get(bo).latest(), (v) => v?.lastReadAt > 0);
  assert.ok(!boView.readers.some((r) => r.userId === bo.userId), "a member is not among their own readers");
  for (const m of [ada, cy]) {
    const view = await until(async () => views.get(m).latest(), (v) => v?.readers.some((r) => r.userId === bo.userId));
    assert.equal(view.lastReadAt, 0, "another member's mark is not theirs");
    assert.equal(view.readers.find((r) => r.userId === bo.userId).lastReadAt, boView.lastReadAt);
  }

  // Cy leaves the company: the page stops at once, however many others still share it.
  // (Cy's first list may have come empty, before the first message: only what follows the removal counts.)
  const shownBefore = lists.get(cy).values.length;
  await ada.c.mutation("companies:removeMember", { companyId, userId: cy.userId });
  await until(async () => lists.get(cy).latest(), (v) => Array.isArray(v) && v.length === 0);
  // Cy's leaving retired the key Cy held: what is written next is sealed under a new one.
  const { version } = await newKey(spaceId);
  assert.equal(version, 2);
  await bo.c.mutation("messages:send", { spaceId, enc: box(version), mentionHandles: [] });
  await until(async () => lists.get(ada).latest(), (v) => v.length === 2);
  await until(async () => lists.get(bo).latest(), (v) => v.length === 2);
  const afterRemoval = lists.get(cy).values.slice(shownBefore);
  assert.ok(afterRemoval.slice(afterRemoval.findIndex((v) => v.length === 0)).every((v) => v.length === 0), "nothing reaches cy after removal");
  assert.equal(views.get(cy).latest(), null);
  for (const w of [...lists.values(), ...views.values()]) w.unsubscribe();
});

test("members without fields of their own in a message share one view of it; the one who replied last still gets theirs", async () => {
  const [ada, bo, cy] = await signedInAll(world, ["ada", "bo", "cy"].map((n) => `${n}@plain.test`));
  const companyId = await companyOf([ada, bo, cy]);
  const spaceId = await ada.c.mutation("spaces:create", { companyId, kind: "loop", name: "Plans", memberIds: [bo.userId, cy.userId] });
  await keyed(ada, [spaceId]);
  const lists = new Map([ada, bo, cy].map((m) => [m, watch(m.c, "messages:list", { spaceId })]));
  const first = await ada.c.mutation("messages:send", { spaceId, enc: box(), mentionHandles: [] });
  await bo.c.mutation("messages:send", { spaceId, enc: box(), mentionHandles: [], parentId: first });
  const own = async (m) => {
    const [top] = await until(async () => lists.get(m).latest(), (v) => v?.length === 1 && v[0].replyCount === 1);
    return { mine: top.mine, lastReplyByMe: top.lastReplyByMe };
  };
  assert.deepEqual(await own(ada), { mine: true, lastReplyByMe: false });
  assert.deepEqual(await own(bo), { mine: false, lastReplyByMe: true });
  assert.deepEqual(await own(cy), { mine: false, lastReplyByMe: false });
  // Cy replies: the view Ada and Bo share now says so for neither, Cy's for Cy.
  await cy.c.mutation("messages:send", { spaceId, enc: box(), mentionHandles: [], parentId: first });
  const after = async (m) => (await until(async () => lists.get(m).latest(), (v) => v?.[0].replyCount === 2))[0].lastReplyByMe;
  assert.deepEqual([await after(ada), await after(bo), await after(cy)], [false, false, true]);
});

test("in a commons a first read, which adds the reader's row, and every later one reach the others' pages live", async () => {
  const [ada, bo, cy] = await signedInAll(world, ["ada", "bo", "cy"].map((n) => `${n}@commons-read.test`));
  const companyId = await companyOf([ada, bo, cy]);
  await cy.c.mutation("profiles:updateSettings", { companyId, name: "Cy" });
  const spaceId = await ada.c.mutation("spaces:create", { companyId, kind: "commons", name: "All" });
  const views = [ada, bo].map((m) => watch(m.c, "spaces:get", { spaceId }));
  const cyMark = (v) => v?.readers.find((r) => r.userId === cy.userId)?.lastReadAt;
  for (const w of views) await until(async () => w.latest(), (v) => v !== undefined && v.readers.length === 0);

  await cy.c.mutation("spaces:markRead", { spaceId });
  const first = (await until(async () => views[0].latest(), (v) => cyMark(v) !== undefined)).readers.find((r) => r.userId === cy.userId);
  assert.equal(first.name, "Cy");
  await until(async () => views[1].latest(), (v) => cyMark(v) === first.lastReadAt);

  await new Promise((r) => setTimeout(r, 5));
  await cy.c.mutation("spaces:markRead", { spaceId });
  for (const w of views) await until(async () => w.latest(), (v) => cyMark(v) > first.lastReadAt);
  for (const w of views) w.unsubscribe();
});
