import { afterEach, describe, expect, test, vi } from "vitest";
import { api } from "./_generated/api";
import type { Id } from "./_generated/dataModel";
import { fourPeople } from "../testing/backendFixture";
import { addKey, box } from "../testing/conversationWorld";
import { copyRuns as runCopies, fillCompany } from "../testing/bigSpace";

// Read marks in a big space reach the pages as one copy a second; the marker's
// rail moves at once, and small spaces show every mark at once.

afterEach(() => {
  vi.useRealTimers();
});

/** Ada, Bo and Cy in a company filled past the size that shows marks at once, with its commons. */
async function bigCommons() {
  vi.useFakeTimers();
  const people = await fourPeople();
  const { t, ada, companyId } = people;
  const crowd = await fillCompany(t, companyId);
  const spaceId = await ada.as.mutation(api.spaces.create, { companyId, kind: "commons", name: "All" });
  await addKey(t, spaceId, ada.userId);
  return { ...people, spaceId, crowd };
}
type Big = Awaited<ReturnType<typeof bigCommons>>;

const readersSeenBy = async (w: Big, spaceId: Id<"spaces">, who: "ada" | "bo" | "cy") =>
  (await w[who].as.query(api.spaces.get, { spaceId }))!.readers.map((r) => [r.name, r.lastReadAt]);
const pendingCopies = (w: Big) =>
  w.t.run(async (ctx) => (await ctx.db.system.query("_scheduled_functions").collect()).filter((j) => j.state.kind === "pending").length);
const copies = (w: Big) => w.t.run(async (ctx) => await ctx.db.query("publishedMarks").collect());
const ownMark = async (w: Big, spaceId: Id<"spaces">, who: "ada" | "bo" | "cy") =>
  (await w[who].as.query(api.spaces.get, { spaceId }))!.lastReadAt;
const copyRuns = (w: Big) => runCopies(w.t);

describe("read marks in a big space", () => {
  test("the marker's rail moves at once; their page and the others' see the mark after the copy", async () => {
    const w = await bigCommons();
    // A copy exists once anyone has marked (before it, the others read the rows).
    await w.cy.as.mutation(api.spaces.markRead, { spaceId: w.spaceId });
    await copyRuns(w);
    const cyMark = await ownMark(w, w.spaceId, "cy");
    await w.ada.as.mutation(api.messages.send, { spaceId: w.spaceId, enc: box(), mentionHandles: [] });
    vi.advanceTimersByTime(10);
    expect((await w.bo.as.query(api.spaces.mine, { companyId: w.companyId }))[0].unread).toBe(1);

    await w.bo.as.mutation(api.spaces.markRead, { spaceId: w.spaceId });
    const marked = await w.t.run(async (ctx) => (await ctx.db.query("spaceMembers").collect()).find((r) => r.userId === w.bo.userId)!.lastReadAt!);
    expect(marked).toBeGreaterThanOrEqual(Date.now());
    expect((await w.bo.as.query(api.spaces.mine, { companyId: w.companyId }))[0].unread).toBe(0);
    expect(await ownMark(w, w.spaceId, "bo")).toBe(0);
    expect(await readersSeenBy(w, w.spaceId, "ada")).toEqual([["Cy", cyMark]]);

    await copyRuns(w);
    expect(await ownMark(w, w.spaceId, "bo")).toBe(marked);
    expect(await readersSeenBy(w, w.spaceId, "ada")).toEqual([
      ["Bo", marked],
      ["Cy", cyMark],
    ]);
    // The marker is never among their own readers.
    expect(await readersSeenBy(w, w.spaceId, "bo")).toEqual([["Cy", cyMark]]);
  });

  test("many marks within one interval reach the others in one copy; the next interval makes another", async () => {
    const w = await bigCommons();
    await w.bo.as.mutation(api.spaces.markRead, { spaceId: w.spaceId });
    vi.advanceTimersByTime(100);
    await w.cy.as.mutation(api.spaces.markRead, { spaceId: w.spaceId });
    vi.advanceTimersByTime(100);
    await w.bo.as.mutation(api.spaces.markRead, { spaceId: w.spaceId });
    expect(await pendingCopies(w)).toBe(1);
    expect(await copies(w)).toEqual([]);

    await copyRuns(w);
    expect(await pendingCopies(w)).toBe(0);
    const [copy] = await copies(w);
    expect(copy.marks).toHaveLength(2);
    const boMark = await ownMark(w, w.spaceId, "bo");
    const cyFirst = await ownMark(w, w.spaceId, "cy");
    expect(boMark - cyFirst).toBeGreaterThanOrEqual(100);
    expect(await readersSeenBy(w, w.spaceId, "ada")).toEqual([
      ["Bo", boMark],
      ["Cy", cyFirst],
    ]);

    vi.advanceTimersByTime(10);
    await w.cy.as.mutation(api.spaces.markRead, { spaceId: w.spaceId });
    expect(await pendingCopies(w)).toBe(1);
    expect(await readersSeenBy(w, w.spaceId, "ada")).toEqual([
      ["Bo", boMark],
      ["Cy", cyFirst],
    ]);
    await copyRuns(w);
    expect(await readersSeenBy(w, w.spaceId, "ada")).toEqual([
      ["Bo", boMark],
      ["Cy", await ownMark(w, w.spaceId, "cy")],
    ]);
    expect(await ownMark(w, w.spaceId, "cy")).toBeGreaterThan(cyFirst);
  });

  test("a member removed before the copy is not shown, and coming back starts without a mark", async () => {
    const w = await bigCommons();
    await w.cy.as.mutation(api.spaces.markRead, { spaceId: w.spaceId });
    await copyRuns(w);
    vi.advanceTimersByTime(10);
    // Cy's mark is in the copy; Bo's is still pending when both go.
    await w.bo.as.mutation(api.spaces.markRead, { spaceId: w.spaceId });
    for (const who of [w.bo, w.cy]) await w.ada.as.mutation(api.companies.removeMember, { companyId: w.companyId, userId: who.userId });
    expect(await readersSeenBy(w, w.spaceId, "ada")).toEqual([]);

    // Both come back before the pending copy runs, then after it.
    await w.ada.as.mutation(api.invites.create, { companyId: w.companyId });
    const [invite] = await w.ada.as.query(api.invites.list, { companyId: w.companyId });
    for (const who of [w.bo, w.cy]) await who.as.mutation(api.invites.accept, { code: invite.code });
    expect(await readersSeenBy(w, w.spaceId, "ada")).toEqual([]);
    await copyRuns(w);
    expect(await readersSeenBy(w, w.spaceId, "ada")).toEqual([]);
    expect((await copies(w))[0].marks).toEqual([]);
    expect(await ownMark(w, w.spaceId, "cy")).toBe(0);
  });

  test("a copy noted as due long ago and never made does not stop the next ones", async () => {
    const w = await bigCommons();
    await w.cy.as.mutation(api.spaces.markRead, { spaceId: w.spaceId });
    await copyRuns(w);
    // As a copy that failed would leave it: noted as due, with nothing scheduled.
    await w.t.run(async (ctx) => {
      await ctx.db.insert("markCopies", { spaceId: w.spaceId, since: Date.now() });
    });
    vi.advanceTimersByTime(10);
    await w.bo.as.mutation(api.spaces.markRead, { spaceId: w.spaceId });
    expect(await pendingCopies(w)).toBe(0);
    vi.advanceTimersByTime(60_000);
    await w.bo.as.mutation(api.spaces.markRead, { spaceId: w.spaceId });
    expect(await pendingCopies(w)).toBe(1);
    await copyRuns(w);
    expect((await readersSeenBy(w, w.spaceId, "ada")).map(([name]) => name)).toEqual(["Bo", "Cy"]);
  });

  test("marks kept in members' rows before any copy still show", async () => {
    const w = await bigCommons();
    await w.t.run(async (ctx) => {
      for (const [userId, lastReadAt] of [
        [w.bo.userId, 1111],
        [w.crowd[0], 2222],
      ] as const) {
        await ctx.db.insert("spaceMembers", { spaceId: w.spaceId, companyId: w.companyId, userId, lastReadAt });
      }
    });
    expect(await readersSeenBy(w, w.spaceId, "ada")).toEqual([
      ["Bo", 1111],
      ["Filler 0", 2222],
    ]);
    expect((await w.bo.as.query(api.spaces.get, { spaceId: w.spaceId }))!.lastReadAt).toBe(1111);
    // The first copy carries them over.
    await w.cy.as.mutation(api.spaces.markRead, { spaceId: w.spaceId });
    await copyRuns(w);
    expect((await readersSeenBy(w, w.spaceId, "ada")).map(([name]) => name)).toEqual(["Bo", "Cy", "Filler 0"]);
  });
});

/** Ada and Bo in a duet, a loop, or the commons of their small company. */
async function smallSpace(kind: "duet" | "loop" | "commons") {
  vi.useFakeTimers();
  const w = await fourPeople();
  const spaceId =
    kind === "duet"
      ? await w.ada.as.mutation(api.spaces.openDuet, { companyId: w.companyId, withUserId: w.bo.userId })
      : await w.ada.as.mutation(api.spaces.create, { companyId: w.companyId, kind, name: "Few", memberIds: [w.bo.userId] });
  return { w, spaceId };
}

describe("read marks in a small space", () => {
  test.each([
    ["a duet", "duet"],
    ["a loop", "loop"],
    ["the commons of a small company", "commons"],
  ] as const)("in %s the others see a mark at once, with no copy", async (_what, kind) => {
    const { w, spaceId } = await smallSpace(kind);
    await w.bo.as.mutation(api.spaces.markRead, { spaceId });
    const marked = (await w.bo.as.query(api.spaces.get, { spaceId }))!.lastReadAt;
    expect(marked).toBeGreaterThan(0);
    expect((await w.ada.as.query(api.spaces.get, { spaceId }))!.readers.map((r) => [r.name, r.lastReadAt])).toEqual([["Bo", marked]]);
    expect(await w.t.run(async (ctx) => (await ctx.db.system.query("_scheduled_functions").collect()).length)).toBe(0);
  });

  // Marks and celebrations in turn write one row per member, found by the access check
  // in a duet or loop and looked up in the commons, where the first of them makes it.
  type Step = "mark" | "celebrate";
  test.each<[string, "duet" | "loop" | "commons", Step[]]>([
    ["a duet, marks only", "duet", ["mark", "mark"]],
    ["a loop, a celebration between marks", "loop", ["mark", "celebrate", "mark"]],
    ["the commons, marks only", "commons", ["mark", "mark", "mark"]],
    ["the commons, a celebration first", "commons", ["celebrate", "mark", "mark"]],
  ])("%s: one row, each member's own mark and the other's", async (_what, kind, steps) => {
    const { w, spaceId } = await smallSpace(kind);
    const at: Record<"ada" | "bo", number> = { ada: 0, bo: 0 };
    let celebrated = 0;
    for (const step of steps) {
      for (const who of ["bo", "ada"] as const) {
        vi.advanceTimersByTime(1_000);
        if (step === "mark") {
          await w[who].as.mutation(api.spaces.markRead, { spaceId });
          at[who] = Date.now();
        } else if (who === "bo") {
          await w.bo.as.mutation(api.reactions.markCelebrated, { spaceId, upTo: Date.now() });
          celebrated = Date.now();
        }
      }
    }
    const rows = await w.t.run(async (ctx) => (await ctx.db.query("spaceMembers").collect()).filter((r) => r.spaceId === spaceId && r.userId === w.bo.userId));
    expect(rows).toHaveLength(1);
    expect(rows[0]).toMatchObject({ lastReadAt: at.bo, ...(celebrated ? { celebratedUpTo: celebrated } : {}) });
    for (const [me, other] of [
      ["ada", "bo"],
      ["bo", "ada"],
    ] as const) {
      const view = (await w[me].as.query(api.spaces.get, { spaceId }))!;
      expect(view.lastReadAt).toBe(at[me]);
      expect(view.readers.map((r) => [r.userId, r.lastReadAt])).toEqual([[w[other].userId, at[other]]]);
    }
  });
});

/** Cy's mark as Ada sees it, and Cy marking the space read a little later than before (the time of the mark). */
function cyInSpace(w: Awaited<ReturnType<typeof fourPeople>>, spaceId: Id<"spaces">) {
  return {
    cySeenByAda: async () => (await w.ada.as.query(api.spaces.get, { spaceId }))!.readers.find((r) => r.name === "Cy")?.lastReadAt,
    cyMarks: async () => {
      vi.advanceTimersByTime(100);
      await w.cy.as.mutation(api.spaces.markRead, { spaceId });
      return Date.now();
    },
  };
}

describe("read marks in a commons that crosses the size", () => {
  // Company of Ada, Bo and Cy: 3 people, or 53 with the crowd. A small space's marks are
  // noted so that its next marks skip sizing it; the others must see the marks all the same.
  test.each([
    ["grows past the size", false],
    ["shrinks below the size after a copy, then grows again", true],
  ])("the commons %s: the others see Cy's marks at once, then through copies", async (_what, shrinkFirst) => {
    vi.useFakeTimers();
    const w = await fourPeople();
    const spaceId = await w.ada.as.mutation(api.spaces.create, { companyId: w.companyId, kind: "commons", name: "All" });
    await addKey(w.t, spaceId, w.ada.userId);
    const { cySeenByAda, cyMarks } = cyInSpace(w, spaceId);
    const pending = () =>
      w.t.run(async (ctx) => (await ctx.db.system.query("_scheduled_functions").collect()).filter((j) => j.state.kind === "pending").length);

    if (shrinkFirst) {
      const crowd = await fillCompany(w.t, w.companyId);
      await cyMarks();
      await runCopies(w.t);
      for (const userId of crowd) await w.ada.as.mutation(api.companies.removeMember, { companyId: w.companyId, userId });
      vi.advanceTimersByTime(60_000);
    }
    // Small: at once, and no copy.
    const whileSmall = await cyMarks();
    expect(await cySeenByAda()).toBe(whileSmall);
    await fillCompany(w.t, w.companyId);
    // Grown since the space was last sized: the rows, not a copy from before.
    expect(await cySeenByAda()).toBe(whileSmall);
    const grown = await cyMarks();
    expect(await pending()).toBe(0);
    expect(await cySeenByAda()).toBe(grown);

    // Sized again later: copies from then on.
    vi.advanceTimersByTime(60_000);
    const sized = await cyMarks();
    expect(await pending()).toBe(1);
    await runCopies(w.t);
    expect(await cySeenByAda()).toBe(sized);
    const copied = await cyMarks();
    expect(await pending()).toBe(1);
    expect(await cySeenByAda()).toBe(sized);
    await runCopies(w.t);
    expect(await cySeenByAda()).toBe(copied);
  });
});

test("a loop that shrinks below the size after a copy shows the marks at once again", async () => {
  vi.useFakeTimers();
  const w = await fourPeople();
  const crowd = await fillCompany(w.t, w.companyId);
  const spaceId = await w.ada.as.mutation(api.spaces.create, { companyId: w.companyId, kind: "loop", name: "Many", memberIds: [w.bo.userId, w.cy.userId, ...crowd] });
  await addKey(w.t, spaceId, w.ada.userId);
  const { cySeenByAda, cyMarks } = cyInSpace(w, spaceId);
  const copied = await cyMarks();
  await runCopies(w.t);
  expect(await cySeenByAda()).toBe(copied);
  // 53 people, then 50.
  for (const userId of crowd.slice(0, 3)) await w.ada.as.mutation(api.companies.removeMember, { companyId: w.companyId, userId });
  for (let i = 0; i < 2; i++) {
    const at = await cyMarks();
    expect(await cySeenByAda()).toBe(at);
    expect((await w.cy.as.query(api.spaces.get, { spaceId }))!.lastReadAt).toBe(at);
  }
});
