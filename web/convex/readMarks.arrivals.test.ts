import { afterEach, expect, test, vi } from "vitest";
import { api } from "./_generated/api";
import { fourPeople } from "../testing/backendFixture";
import { addKey } from "../testing/conversationWorld";
import { copyRuns, fillCompany } from "../testing/bigSpace";

// When a big space's copy of the marks goes out: once the marks of one arrival are in,
// never later than the longest wait, and with the members there are at that moment.

afterEach(() => {
  vi.useRealTimers();
});

type Who = "bo" | "cy" | "eve";
/** At a time (ms after Bo's first mark): someone marks, Cy leaves the company, or Eve joins it. */
type Step = [number, Who | "cy leaves" | "eve joins"];
/** At a time: the readers Ada's page shows, each with the time of the step that made the mark ("before" for Cy's first). */
type Check = [number, [string, number | "before"][]];

async function bigSpace(kind: "commons" | "loop") {
  vi.useFakeTimers();
  const w = await fourPeople();
  const crowd = await fillCompany(w.t, w.companyId);
  const spaceId =
    kind === "commons"
      ? await w.ada.as.mutation(api.spaces.create, { companyId: w.companyId, kind, name: "All" })
      : await w.ada.as.mutation(api.spaces.create, { companyId: w.companyId, kind, name: "Many", memberIds: [w.bo.userId, w.cy.userId, ...crowd] });
  await addKey(w.t, spaceId, w.ada.userId);
  return { ...w, spaceId };
}

const lone: Step[] = [[0, "bo"]];
// Still coming in when the copy would go out a second after the first.
const oneArrival: Step[] = [
  [0, "bo"],
  [600, "cy"],
  [900, "cy"],
  [1100, "bo"],
];
// A mark every 180 ms for nearly 3 s.
const withoutPause: Step[] = Array.from({ length: 17 }, (_, i) => [i * 180, i % 2 === 0 ? "bo" : "cy"]);

test.each<[string, "commons" | "loop", Step[], Check[], { firstCopy?: boolean }?]>([
  ["a lone mark goes out a second after it", "commons", lone, [[1_010, [["Bo", 0], ["Cy", "before"]]]]],
  ["a lone mark in a loop", "loop", lone, [[1_010, [["Bo", 0], ["Cy", "before"]]]]],
  [
    "an arrival's marks still coming in after a second go out together once they stop",
    "commons",
    oneArrival,
    [
      [1_010, [["Cy", "before"]]],
      [1_340, [["Cy", "before"]]],
      [1_360, [["Bo", 1100], ["Cy", 900]]],
    ],
  ],
  ["the same in a loop", "loop", oneArrival, [[1_010, [["Cy", "before"]]], [1_360, [["Bo", 1100], ["Cy", 900]]]]],
  [
    "marks without pause go out at the longest wait, and again after it",
    "commons",
    withoutPause,
    [
      [1_010, [["Cy", "before"]]],
      [1_990, [["Cy", "before"]]],
      [2_010, [["Bo", 1800], ["Cy", 1980]]],
      [3_150, [["Bo", 1800], ["Cy", 1980]]],
      [3_170, [["Bo", 2880], ["Cy", 2700]]],
    ],
  ],
  [
    "a member who leaves while the copy waits is not shown",
    "loop",
    [
      [0, "bo"],
      [900, "cy"],
      [1_050, "cy leaves"],
    ],
    [
      [1_010, [["Cy", "before"]]],
      [1_160, [["Bo", 0]]],
    ],
  ],
  [
    "a member who joins the commons while the copy waits is shown with their first mark",
    "commons",
    [
      [0, "bo"],
      [800, "eve joins"],
      [900, "eve"],
    ],
    [
      [1_010, [["Cy", "before"]]],
      [1_160, [["Bo", 0], ["Cy", "before"], ["Eve", 900]]],
    ],
  ],
  [
    // Until the first copy the others see the rows: it does not wait for quiet.
    "the first copy goes out at the first look, marks coming in or not",
    "commons",
    withoutPause,
    [
      [1_010, [["Bo", 720], ["Cy", 900]]],
      [1_100, [["Bo", 720], ["Cy", 900]]],
    ],
    { firstCopy: true },
  ],
])("%s", async (_what, kind, steps, checks, { firstCopy = false } = {}) => {
  const w = await bigSpace(kind);
  const { spaceId } = w;
  const markOf = (who: Who) =>
    w.t.run(async (ctx) => (await ctx.db.query("spaceMembers").collect()).find((r) => r.spaceId === spaceId && r.userId === w[who].userId)!.lastReadAt!);
  let before = 0;
  if (!firstCopy) {
    // A copy made before: Cy's first mark.
    await w.cy.as.mutation(api.spaces.markRead, { spaceId });
    before = await markOf("cy");
    await copyRuns(w.t);
    vi.advanceTimersByTime(10_000);
    await w.t.finishInProgressScheduledFunctions();
  }
  const start = Date.now();
  const markAt = new Map<number, number>();
  const until = async (ms: number) => {
    vi.advanceTimersByTime(start + ms - Date.now());
    await w.t.finishInProgressScheduledFunctions();
  };
  const events: ([number, "step", Step[1]] | [number, "check", Check[1]])[] = [
    ...steps.map(([ms, what]): [number, "step", Step[1]] => [ms, "step", what]),
    ...checks.map(([ms, seen]): [number, "check", Check[1]] => [ms, "check", seen]),
  ].sort((a, b) => a[0] - b[0]);
  for (const [ms, kindOf, what] of events) {
    await until(ms);
    if (kindOf === "check") {
      const readers = (await w.ada.as.query(api.spaces.get, { spaceId }))!.readers;
      const expected = what.map(([name, at]) => [name, at === "before" ? before : markAt.get(at)]);
      expect(readers.map((r) => [r.name, r.lastReadAt]), `Ada's page at ${ms} ms`).toEqual(expected);
      continue;
    }
    if (what === "cy leaves") {
      await w.ada.as.mutation(api.companies.removeMember, { companyId: w.companyId, userId: w.cy.userId });
    } else if (what === "eve joins") {
      await w.ada.as.mutation(api.invites.create, { companyId: w.companyId });
      const [invite] = await w.ada.as.query(api.invites.list, { companyId: w.companyId });
      await w.eve.as.mutation(api.invites.accept, { code: invite.code });
    } else {
      await w[what].as.mutation(api.spaces.markRead, { spaceId });
      markAt.set(ms, await markOf(what));
      // The marker's own rail moves at once, whatever the copy does.
      const row = (await w[what].as.query(api.spaces.mine, { companyId: w.companyId })).find((r) => r._id === spaceId)!;
      expect(row.unread).toBe(0);
    }
  }
});
