import { describe, expect, test } from "vitest";
import { api } from "./_generated/api";
import type { Id } from "./_generated/dataModel";
import { fourPeople } from "../testing/backendFixture";
import { box } from "../testing/conversationWorld";
import { accountKey, grantsFor } from "../testing/keyMaterial";

// Leaving or being removed takes a person out of every conversation of the
// company with their keys; coming back through the link starts afresh.

async function world() {
  const w = await fourPeople();
  const { ada, bo, cy, companyId } = w;
  for (const p of [ada, bo, cy]) await p.as.mutation(api.keys.setup, accountKey());
  const loopId = await ada.as.mutation(api.spaces.create, { companyId, kind: "loop", name: "Desk", memberIds: [bo.userId, cy.userId] });
  const commonsId = await ada.as.mutation(api.spaces.create, { companyId, kind: "commons", name: "All" });
  const duetId = await ada.as.mutation(api.spaces.openDuet, { companyId, withUserId: bo.userId });
  const spaces = [loopId, commonsId, duetId];
  for (const spaceId of spaces) {
    const state = await ada.as.query(api.keys.space, { spaceId });
    await ada.as.mutation(api.keys.initSpace, { spaceId, grants: grantsFor(state!.needs) });
    await bo.as.mutation(api.messages.send, { spaceId, enc: box(1), mentionHandles: ["ada"] });
  }
  await ada.as.mutation(api.messages.send, { spaceId: commonsId, enc: box(1), mentionHandles: ["bo"] });
  for (const spaceId of [loopId, commonsId]) await bo.as.mutation(api.spaces.markRead, { spaceId });
  await bo.as.mutation(api.presence.heartbeat, { spaceId: loopId });
  const [invite] = await ada.as.query(api.invites.list, { companyId });
  return { ...w, loopId, commonsId, duetId, spaces, code: invite.code };
}
type World = Awaited<ReturnType<typeof world>>;

const removeBo = (w: World) => w.ada.as.mutation(api.companies.removeMember, { companyId: w.companyId, userId: w.bo.userId });
const boLeaves = (w: World) => w.bo.as.mutation(api.companies.removeMember, { companyId: w.companyId, userId: w.bo.userId });

async function companyRows(w: World, userId: Id<"users">) {
  return await w.t.run(async (ctx) => ({
    places: (await ctx.db.query("spaceMembers").collect()).filter((r) => r.userId === userId).length,
    grants: (await ctx.db.query("spaceGrants").collect()).filter((g) => g.userId === userId).length,
    presence: (await ctx.db.query("presence").collect()).filter((p) => p.userId === userId).length,
    mentions: (await ctx.db.query("mentions").collect()).filter((m) => m.userId === userId).length,
  }));
}

describe("removal and leaving", () => {
  test.each([
    ["removed by an admin", removeBo],
    ["leaving", boLeaves],
  ])("%s: no place, grant or mark is left in any space of the company", async (_how, go) => {
    const w = await world();
    expect(await companyRows(w, w.bo.userId)).toEqual({ places: 3, grants: 3, presence: 1, mentions: 1 });
    await go(w);
    expect(await companyRows(w, w.bo.userId)).toEqual({ places: 0, grants: 0, presence: 0, mentions: 0 });
    // What they wrote stays, under a former member's face.
    const list = await w.ada.as.query(api.messages.list, { spaceId: w.loopId });
    expect(list.map((m) => m.author.name)).toEqual(["Former member"]);
  });

  test("a removed member who joins again is only in the commons, with none of the old keys or marks", async () => {
    const w = await world();
    await removeBo(w);
    // Written while they were away, under the next key.
    const state = await w.cy.as.query(api.keys.space, { spaceId: w.loopId });
    await w.cy.as.mutation(api.keys.initSpace, { spaceId: w.loopId, grants: grantsFor(state!.needs) });
    await w.cy.as.mutation(api.messages.send, { spaceId: w.loopId, enc: box(2), mentionHandles: ["bo"] });
    await w.bo.as.mutation(api.invites.accept, { code: w.code });
    const { bo, loopId, commonsId, duetId, companyId } = w;
    expect(await bo.as.query(api.spaces.get, { spaceId: loopId })).toBeNull();
    expect(await bo.as.query(api.spaces.get, { spaceId: duetId })).toBeNull();
    expect(await bo.as.query(api.messages.list, { spaceId: loopId })).toEqual([]);
    expect(await bo.as.query(api.keys.space, { spaceId: loopId })).toBeNull();
    await expect(bo.as.mutation(api.messages.send, { spaceId: loopId, enc: box(1), mentionHandles: [] })).rejects.toThrow(
      "You are not in that conversation.",
    );
    const rows = await bo.as.query(api.spaces.mine, { companyId });
    expect(rows.map((r) => r._id)).toEqual([commonsId]);
    expect(rows[0]).toMatchObject({ mentionsMe: false });
    // The commons takes them in as new: its current key is one they must be given.
    const commons = await bo.as.query(api.keys.space, { spaceId: commonsId });
    expect(commons).toMatchObject({ iHaveIt: false });
    expect(commons!.needs.map((n) => n.userId)).toContain(bo.userId);
    expect(await bo.as.query(api.keys.mine, {})).toEqual([]);
    expect(await bo.as.query(api.notes.inSpace, { spaceId: commonsId })).toEqual([]);
    // The others do not see them back in the loop.
    const info = await w.ada.as.query(api.spaces.info, { spaceId: loopId });
    expect(info!.members.map((m) => m.name).sort()).toEqual(["Ada", "Cy"]);
  });

  test("a duet with a removed person shows the former member, and meeting again opens a new duet", async () => {
    const w = await world();
    await removeBo(w);
    const row = (await w.ada.as.query(api.spaces.mine, { companyId: w.companyId })).find((r) => r._id === w.duetId);
    expect(row).toMatchObject({ kind: "duet", name: "Former member" });
    const view = await w.ada.as.query(api.spaces.get, { spaceId: w.duetId });
    expect(view).not.toBeNull();
    await w.bo.as.mutation(api.invites.accept, { code: w.code });
    const again = await w.ada.as.mutation(api.spaces.openDuet, { companyId: w.companyId, withUserId: w.bo.userId });
    expect(again).not.toBe(w.duetId);
    expect(await w.bo.as.query(api.messages.list, { spaceId: again })).toEqual([]);
  });
});

describe("the key after someone leaves", () => {
  async function afterRemoval() {
    const w = await world();
    await removeBo(w);
    return w;
  }

  test("every space they were in has no current key; the next sealer makes version 2 for those who remain", async () => {
    const w = await afterRemoval();
    for (const spaceId of w.spaces) {
      const state = await w.ada.as.query(api.keys.space, { spaceId });
      expect(state).toMatchObject({ version: null, iHaveIt: false });
      expect(state!.needs.map((n) => n.userId)).not.toContain(w.bo.userId);
    }
    const state = await w.cy.as.query(api.keys.space, { spaceId: w.loopId });
    expect(await w.cy.as.mutation(api.keys.initSpace, { spaceId: w.loopId, grants: grantsFor(state!.needs) })).toEqual({
      created: true,
      version: 2,
    });
    expect(await w.ada.as.query(api.keys.space, { spaceId: w.loopId })).toMatchObject({ version: 2, iHaveIt: true, needs: [] });
  });

  test("the retired version opens old boxes but seals nothing new", async () => {
    const w = await afterRemoval();
    const mine = (await w.ada.as.query(api.keys.mine, {})).filter((g) => g.spaceId === w.loopId);
    expect(mine).toEqual([expect.objectContaining({ version: 1, retired: true })]);
    await expect(w.ada.as.mutation(api.messages.send, { spaceId: w.loopId, enc: box(1), mentionHandles: [] })).rejects.toThrow(
      "This conversation's key has just changed.",
    );
    const state = await w.ada.as.query(api.keys.space, { spaceId: w.loopId });
    await w.ada.as.mutation(api.keys.initSpace, { spaceId: w.loopId, grants: grantsFor(state!.needs) });
    await w.ada.as.mutation(api.messages.send, { spaceId: w.loopId, enc: box(2), mentionHandles: [] });
    const versions = (await w.cy.as.query(api.messages.list, { spaceId: w.loopId })).map((m) => m.enc?.v);
    expect(versions).toEqual([1, 2]);
  });
});
