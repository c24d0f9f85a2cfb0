import { describe, expect, test } from "vitest";
import { api } from "./_generated/api";
import type { Id } from "./_generated/dataModel";
import { companyWith, newBackend, person, type Backend, type Person } from "../testing/backendFixture";
import { PRESENCE_WINDOW_MS } from "./lib/spaceRules";

// The derived parts of the rail's rows, from messages, mentions, read marks and
// presence rows written here the way the conversation module writes them.

const box = (n: number) => ({ v: 1, iv: `iv${n}`, ct: `ct${n}` });

async function world() {
  const t = newBackend();
  const ada = await person(t, "Ada");
  const bo = await person(t, "Bo");
  const cy = await person(t, "Cy");
  const companyId = await companyWith(t, ada, [bo, cy]);
  const loop = await ada.as.mutation(api.spaces.create, {
    companyId,
    kind: "loop",
    name: "Plans",
    memberIds: [bo.userId, cy.userId],
  });
  return { t, ada, bo, cy, companyId, loop };
}

type Msg = { by: Person; enc?: boolean; body?: string; deleted?: boolean; parent?: Id<"messages">; mentions?: Person[] };

async function say(t: Backend, spaceId: Id<"spaces">, m: Msg) {
  return await t.run(async (ctx) => {
    const id = await ctx.db.insert("messages", {
      spaceId,
      authorId: m.by.userId,
      kind: "text",
      ...(m.body !== undefined ? { body: m.body } : { enc: box(Math.random()) }),
      ...(m.parent ? { parentId: m.parent } : {}),
      ...(m.deleted ? { deletedAt: Date.now() } : {}),
    });
    const at = (await ctx.db.get(id))!._creationTime;
    for (const p of m.mentions ?? []) await ctx.db.insert("mentions", { messageId: id, spaceId, userId: p.userId, at });
    return id;
  });
}

async function markRead(t: Backend, spaceId: Id<"spaces">, p: Person) {
  await t.run(async (ctx) => {
    const row = await ctx.db
      .query("spaceMembers")
      .withIndex("by_space_and_user", (q) => q.eq("spaceId", spaceId).eq("userId", p.userId))
      .unique();
    await ctx.db.patch(row!._id, { lastReadAt: Date.now() + 0.0005 });
  });
}

async function rowOf(p: Person, companyId: Id<"companies">, spaceId: Id<"spaces">) {
  const rows = await p.as.query(api.spaces.mine, { companyId });
  return rows.find((r) => r._id === spaceId)!;
}

describe("unread and mentions", () => {
  test("count others' top-level messages after the read mark that are not deleted", async () => {
    const { t, ada, bo, companyId, loop } = await world();
    const first = await say(t, loop, { by: ada, body: "hello" });
    await say(t, loop, { by: ada });
    await say(t, loop, { by: ada, deleted: true });
    await say(t, loop, { by: bo }); // Bo's own
    await say(t, loop, { by: ada, parent: first }); // a thread reply
    expect(await rowOf(bo, companyId, loop)).toMatchObject({ unread: 2, mentionsMe: false });
    expect((await rowOf(ada, companyId, loop)).unread).toBe(1);
    await markRead(t, loop, bo);
    expect((await rowOf(bo, companyId, loop)).unread).toBe(0);
    await say(t, loop, { by: ada });
    expect((await rowOf(bo, companyId, loop)).unread).toBe(1);
  });

  test("stop counting at 100", async () => {
    const { t, ada, bo, companyId, loop } = await world();
    for (let i = 0; i < 120; i++) await say(t, loop, { by: ada });
    expect((await rowOf(bo, companyId, loop)).unread).toBe(100);
  });

  test("a mention shows until its message is read, and not once the message is deleted", async () => {
    const { t, ada, bo, cy, companyId, loop } = await world();
    await say(t, loop, { by: ada, mentions: [bo] });
    expect((await rowOf(bo, companyId, loop)).mentionsMe).toBe(true);
    expect((await rowOf(cy, companyId, loop)).mentionsMe).toBe(false);
    await markRead(t, loop, bo);
    expect((await rowOf(bo, companyId, loop)).mentionsMe).toBe(false);
    const gone = await say(t, loop, { by: ada, mentions: [bo] });
    await t.run((ctx) => ctx.db.patch(gone, { deletedAt: Date.now() }));
    expect((await rowOf(bo, companyId, loop)).mentionsMe).toBe(false);
  });

  test("in a commons never opened, messages since joining the company count", async () => {
    const { t, ada, bo, companyId } = await world();
    const commons = await ada.as.mutation(api.spaces.create, { companyId, kind: "commons", name: "All" });
    await say(t, commons, { by: ada, mentions: [bo] });
    expect(await rowOf(bo, companyId, commons)).toMatchObject({ unread: 1, mentionsMe: true });
  });
});

describe("preview and order", () => {
  test("the newest top-level message that is not deleted: sealed, in the clear, or the caller's own", async () => {
    const { t, ada, bo, companyId, loop } = await world();
    expect((await rowOf(bo, companyId, loop)).preview).toBeNull();
    await say(t, loop, { by: ada, body: "plain words" });
    expect((await rowOf(bo, companyId, loop)).preview).toEqual({ who: "Ada", text: "plain words" });
    const sealed = await say(t, loop, { by: ada });
    const enc = await t.run(async (ctx) => (await ctx.db.get(sealed))!.enc);
    await say(t, loop, { by: ada, deleted: true });
    await say(t, loop, { by: bo, parent: sealed });
    expect((await rowOf(bo, companyId, loop)).preview).toEqual({ who: "Ada", enc });
    await say(t, loop, { by: bo, body: "mine" });
    expect((await rowOf(bo, companyId, loop)).preview).toEqual({ who: "You", text: "mine" });
  });

  test("rows come most recently active first", async () => {
    const { t, ada, bo, companyId, loop } = await world();
    const duet = await ada.as.mutation(api.spaces.openDuet, { companyId, withUserId: bo.userId });
    const later = await ada.as.mutation(api.spaces.create, { companyId, kind: "loop", name: "Later" });
    expect((await ada.as.query(api.spaces.mine, { companyId })).map((r) => r._id)).toEqual([later, duet, loop]);
    await say(t, loop, { by: bo });
    expect((await ada.as.query(api.spaces.mine, { companyId })).map((r) => r._id)).toEqual([loop, later, duet]);
  });
});

describe("presence", () => {
  async function seen(t: Backend, spaceId: Id<"spaces">, p: Person, ago: number, typingFor?: number) {
    const now = Date.now();
    await t.run((ctx) =>
      ctx.db.insert("presence", {
        spaceId,
        userId: p.userId,
        lastSeenAt: now - ago,
        ...(typingFor === undefined ? {} : { typingUntil: now + typingFor }),
      }),
    );
  }

  test("counts others seen within the window, and lists who is still typing", async () => {
    const { t, ada, bo, cy, companyId, loop } = await world();
    await seen(t, loop, ada, 1000, 3000);
    await seen(t, loop, bo, 1000, 3000); // the caller is not counted
    await seen(t, loop, cy, PRESENCE_WINDOW_MS + 1000);
    const row = await rowOf(bo, companyId, loop);
    expect(row.hereNow).toBe(1);
    expect(row.typing).toEqual([{ name: "Ada", until: expect.any(Number) }]);
    expect(row.typing[0].until).toBeGreaterThan(Date.now());
  });

  test("a duet's other side is here when seen in it; the details page gives each member's last sighting", async () => {
    const { t, ada, bo, cy, companyId } = await world();
    const duet = await ada.as.mutation(api.spaces.openDuet, { companyId, withUserId: bo.userId });
    expect((await rowOf(bo, companyId, duet)).other?.here).toBe(false);
    await seen(t, duet, ada, 5000, -1000);
    expect(await rowOf(bo, companyId, duet)).toMatchObject({ hereNow: 1, typing: [], other: { here: true } });
    const info = await bo.as.query(api.spaces.info, { spaceId: duet });
    expect(info!.presenceWindowMs).toBe(PRESENCE_WINDOW_MS);
    const byName = Object.fromEntries(info!.members.map((m) => [m.name, m.lastSeenAt]));
    expect(byName.Ada).toBeGreaterThan(Date.now() - 6000);
    expect(byName.Bo).toBeNull();
    expect(info!.members.some((m) => m.userId === cy.userId)).toBe(false);
  });
});

describe("a duet's other side", () => {
  type Case = "opened by Ada" | "kept from before duets were paired" | "Bo left the company" | "Bo left and came back";
  test.each<[Case, { name: string; other: boolean; boHasIt: boolean }]>([
    ["opened by Ada", { name: "Bo", other: true, boHasIt: true }],
    ["kept from before duets were paired", { name: "Bo", other: true, boHasIt: true }],
    ["Bo left the company", { name: "Former member", other: false, boHasIt: false }],
    ["Bo left and came back", { name: "Former member", other: false, boHasIt: false }],
  ])("%s", async (what, expected) => {
    const { t, ada, bo, companyId } = await world();
    const duet =
      what === "kept from before duets were paired"
        ? await t.run(async (ctx) => {
            const spaceId = await ctx.db.insert("spaces", { companyId, kind: "duet", createdBy: ada.userId });
            for (const p of [ada, bo]) await ctx.db.insert("spaceMembers", { spaceId, companyId, userId: p.userId, role: "member" });
            return spaceId;
          })
        : await ada.as.mutation(api.spaces.openDuet, { companyId, withUserId: bo.userId });
    if (what.startsWith("Bo left")) await ada.as.mutation(api.companies.removeMember, { companyId, userId: bo.userId });
    if (what === "Bo left and came back") {
      await ada.as.mutation(api.invites.create, { companyId });
      const [invite] = await ada.as.query(api.invites.list, { companyId });
      await bo.as.mutation(api.invites.accept, { code: invite.code });
    }
    const row = await rowOf(ada, companyId, duet);
    expect(row.name).toBe(expected.name);
    expect(row.other === undefined ? null : row.other.name).toBe(expected.other ? "Bo" : null);
    const boRow = (await bo.as.query(api.spaces.mine, { companyId })).find((r) => r._id === duet);
    expect(boRow?.name ?? null).toBe(expected.boHasIt ? "Ada" : null);
    expect(boRow?.other?.name ?? null).toBe(expected.boHasIt ? "Ada" : null);
  });
});
