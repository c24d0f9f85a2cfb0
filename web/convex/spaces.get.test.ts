import { afterEach, describe, expect, test, vi } from "vitest";
import { api } from "./_generated/api";
import type { Id } from "./_generated/dataModel";
import { fourPeople } from "../testing/backendFixture";
import { addKey, box } from "../testing/conversationWorld";
import { copyRuns as runCopies, fillCompany } from "../testing/bigSpace";

// Each caller's own fields of a space's page, which is built from parts every member
// shares: their own mark, the others' marks, their table entry, a duet's other side.
// In a big space the page shows marks (the caller's own too) from a copy made at most
// once a second; the rail shows the caller's own mark at once everywhere.

afterEach(() => {
  vi.useRealTimers();
});

type Kind = "duet" | "loop" | "commons";
type Who = "ada" | "bo" | "cy";

/** Ada and Bo in a space of `kind` (Cy too in a commons), in a company grown past the size that shows marks at once when `big`. */
async function spaceOf(kind: Kind, big: boolean) {
  vi.useFakeTimers();
  const w = await fourPeople();
  const crowd: Id<"users">[] = big ? await fillCompany(w.t, w.companyId) : [];
  const spaceId =
    kind === "duet"
      ? await w.ada.as.mutation(api.spaces.openDuet, { companyId: w.companyId, withUserId: w.bo.userId })
      : await w.ada.as.mutation(api.spaces.create, { companyId: w.companyId, kind, name: "Room", memberIds: [w.bo.userId, ...crowd] });
  await addKey(w.t, spaceId, w.ada.userId);
  const page = (who: Who) => w[who].as.query(api.spaces.get, { spaceId });
  const rowMark = (who: Who) =>
    w.t.run(async (ctx) => {
      const row = await ctx.db
        .query("spaceMembers")
        .withIndex("by_space_and_user", (q) => q.eq("spaceId", spaceId).eq("userId", w[who].userId))
        .unique();
      return row?.lastReadAt ?? 0;
    });
  const railRow = async (who: Who) => (await w[who].as.query(api.spaces.mine, { companyId: w.companyId })).find((r) => r._id === spaceId)!;
  const copyRuns = () => runCopies(w.t);
  const mark = async (who: Who) => {
    vi.advanceTimersByTime(10);
    await w[who].as.mutation(api.spaces.markRead, { spaceId });
  };
  return { ...w, spaceId, page, rowMark, railRow, copyRuns, mark };
}

const cases = [
  ["a duet", "duet", false],
  ["a loop", "loop", false],
  ["a loop past the size", "loop", true],
  ["a small commons", "commons", false],
  ["a commons past the size", "commons", true],
] as const;

describe("each caller's own fields of a space's page", () => {
  test.each(cases)("in %s each member sees their own mark apart from the others', their own table entry, and a duet's other side", async (_what, kind, big) => {
    const w = await spaceOf(kind, big);
    await w.mark("bo");
    await w.mark("ada");
    if (kind !== "duet") await w.ada.as.mutation(api.spaces.setOnTheTable, { spaceId: w.spaceId, messageId: await w.ada.as.mutation(api.messages.send, { spaceId: w.spaceId, enc: box(), mentionHandles: [] }) });
    await w.copyRuns();
    const marks = { ada: await w.rowMark("ada"), bo: await w.rowMark("bo") };
    expect(marks.ada).toBeGreaterThan(marks.bo);
    for (const [me, other] of [
      ["ada", "bo"],
      ["bo", "ada"],
    ] as const) {
      const view = (await w.page(me))!;
      expect(view.lastReadAt, me).toBe(marks[me]);
      expect(view.readers.map((r) => [r.userId, r.lastReadAt]), me).toEqual([[w[other].userId, marks[other]]]);
      expect(view.onTheTable?.mine ?? null, me).toBe(kind === "duet" ? null : me === "ada");
      expect(view.other?.name ?? null, me).toBe(kind === "duet" ? (other === "ada" ? "Ada" : "Bo") : null);
    }
    if (kind === "commons") {
      const cy = (await w.page("cy"))!;
      expect(cy.lastReadAt).toBe(0);
      expect(cy.readers.map((r) => r.name)).toEqual(["Ada", "Bo"]);
    } else expect(await w.page("cy")).toBeNull();
  });

  test.each(cases)("in %s a member removed from the company loses the page at once, before any copy", async (_what, kind, big) => {
    const w = await spaceOf(kind, big);
    await w.mark("bo");
    await w.copyRuns();
    expect(await w.page("bo")).not.toBeNull();
    await w.mark("ada");
    await w.ada.as.mutation(api.companies.removeMember, { companyId: w.companyId, userId: w.bo.userId });
    expect(await w.page("bo")).toBeNull();
    expect((await w.page("ada"))!.readers).toEqual([]);
  });

  test.each(cases)("in %s the page counts the space's people and names the readers as they now are, after a rename and a removal", async (_what, kind, big) => {
    const w = await spaceOf(kind, big);
    const people = kind === "duet" ? 2 : kind === "loop" ? (big ? 52 : 2) : big ? 53 : 3;
    await w.mark("bo");
    await w.mark("ada");
    await w.copyRuns();
    expect((await w.page("ada"))!.memberCount).toBe(people);
    await w.bo.as.mutation(api.profiles.completeOnboarding, { companyId: w.companyId, name: "Bo Renamed", dept: "", shape: "kivo" });
    const renamed = (await w.page("ada"))!;
    expect(renamed.readers.map((r) => [r.userId, r.name])).toEqual([[w.bo.userId, "Bo Renamed"]]);
    expect(renamed.other?.name ?? null).toBe(kind === "duet" ? "Bo Renamed" : null);
    await w.ada.as.mutation(api.companies.removeMember, { companyId: w.companyId, userId: w.bo.userId });
    const after = (await w.page("ada"))!;
    expect(after.memberCount).toBe(kind === "duet" ? 1 : people - 1);
    expect(after.readers).toEqual([]);
    expect(await w.page("bo")).toBeNull();
  });

  test.each(cases)("in %s the marker's rail clears its unread count and mention at once; the page shows the mark after the copy in a big space", async (_what, kind, big) => {
    const w = await spaceOf(kind, big);
    await w.mark("bo");
    await w.copyRuns();
    const before = (await w.page("bo"))!.lastReadAt;
    expect(before).toBe(await w.rowMark("bo"));
    const { handle } = (await w.bo.as.query(api.profiles.me, { companyId: w.companyId }))!;
    vi.advanceTimersByTime(10);
    await w.ada.as.mutation(api.messages.send, { spaceId: w.spaceId, enc: box(), mentionHandles: [handle] });
    expect(await w.railRow("bo")).toMatchObject({ unread: 1, mentionsMe: true });

    await w.mark("bo");
    const marked = await w.rowMark("bo");
    expect(marked).toBeGreaterThan(before);
    expect(await w.railRow("bo")).toMatchObject({ unread: 0, mentionsMe: false });
    expect((await w.page("bo"))!.lastReadAt).toBe(big ? before : marked);
    await w.copyRuns();
    expect((await w.page("bo"))!.lastReadAt).toBe(marked);
    expect((await w.page("ada"))!.readers.find((r) => r.userId === w.bo.userId)?.lastReadAt).toBe(marked);
  });
});
