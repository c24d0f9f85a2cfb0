import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { groupReminders, reminderGroup, remindersSubtitle } from "./reminderGroups";

const at = (y: number, mo: number, d: number, h = 12, mi = 0) => new Date(y, mo - 1, d, h, mi).getTime();
// Tables hold thunks: a local time means something only once the zone is set.
const T = (...a: Parameters<typeof at>) => () => at(...a);
const scheduled = (remindAt: number | null) => ({ remindAt, reminderState: "scheduled" as const });

const savedTz = process.env.TZ;
afterAll(() => {
  process.env.TZ = savedTz;
});

// Wall-clock cases that hold in every zone.
describe.each(["UTC", "Europe/Berlin", "America/New_York", "Australia/Sydney", "Asia/Kolkata", "Pacific/Chatham"])("in %s", (zone) => {
  beforeAll(() => {
    process.env.TZ = zone;
  });

  it.each([
    ["across midnight: 00:15 is tomorrow", T(2026, 6, 10, 23, 30), T(2026, 6, 11, 0, 15), "tomorrow"],
    ["across midnight: 23:45 is later today", T(2026, 6, 10, 23, 30), T(2026, 6, 10, 23, 45), "today"],
    ["the day after tomorrow's midnight is this week", T(2026, 6, 10, 23, 30), T(2026, 6, 12, 0, 0), "week"],
    ["the sixth day on is this week", T(2026, 6, 10, 9, 0), T(2026, 6, 16, 23, 59), "week"],
    ["the seventh day on is later", T(2026, 6, 10, 9, 0), T(2026, 6, 17, 0, 0), "later"],
    ["a passed time is due though not yet marked", T(2026, 6, 10, 9, 0), T(2026, 6, 10, 8, 59), "due"],
    ["exactly now is due", T(2026, 6, 10, 9, 0), T(2026, 6, 10, 9, 0), "due"],
    ["year's end: New Year's Day 00:15 is tomorrow", T(2026, 12, 31, 23, 30), T(2027, 1, 1, 0, 15), "tomorrow"],
    ["year's end: 2 January is this week", T(2026, 12, 31, 23, 30), T(2027, 1, 2, 0, 0), "week"],
    ["year's end: 6 January 23:59 is this week", T(2026, 12, 31, 10, 0), T(2027, 1, 6, 23, 59), "week"],
    ["year's end: 7 January is later", T(2026, 12, 31, 10, 0), T(2027, 1, 7, 0, 0), "later"],
  ])("%s", (_, now, remindAt, want) => {
    expect(reminderGroup(scheduled(remindAt()), now())).toBe(want);
  });

  it("a reminder marked due is due whatever its time", () => {
    const now = at(2026, 6, 10, 9, 0);
    expect(reminderGroup({ remindAt: at(2026, 6, 20), reminderState: "due" }, now)).toBe("due");
  });
});

// Days on which the clocks change: a fixed 24-hour step from midnight would put
// these a group off.
describe.each([
  ["Europe/Berlin", "spring forward (23-hour day)", at, [2026, 3, 28, 23, 30], [2026, 3, 30, 0, 30], "week"],
  ["Europe/Berlin", "spring forward, the short day itself", at, [2026, 3, 29, 1, 0], [2026, 3, 30, 0, 30], "tomorrow"],
  ["Europe/Berlin", "fall back (25-hour day), late evening", at, [2026, 10, 25, 10, 0], [2026, 10, 25, 23, 30], "today"],
  ["America/New_York", "spring forward", at, [2026, 3, 7, 22, 0], [2026, 3, 9, 0, 30], "week"],
  ["America/New_York", "fall back, late evening", at, [2026, 11, 1, 9, 0], [2026, 11, 1, 23, 30], "today"],
  ["Australia/Sydney", "clocks go back in April", at, [2026, 4, 5, 9, 0], [2026, 4, 5, 23, 30], "today"],
  ["Australia/Sydney", "clocks go forward in October", at, [2026, 10, 3, 22, 0], [2026, 10, 5, 0, 30], "week"],
] as const)("in %s, %s", (zone, _name, make, now, remindAt, want) => {
  beforeAll(() => {
    process.env.TZ = zone;
  });
  it(`is ${want}`, () => {
    const t = (a: readonly number[]) => make(a[0], a[1], a[2], a[3], a[4]);
    expect(reminderGroup(scheduled(t(remindAt)), t(now))).toBe(want);
  });
});

describe("the page's list", () => {
  it("sorts by time, keeps equal times in list order, leaves out notes without a reminder and empty groups", () => {
    process.env.TZ = "UTC";
    const now = at(2026, 6, 10, 9, 0);
    const notes = [
      { id: "a", ...scheduled(at(2026, 6, 11, 9)) },
      { id: "b", ...scheduled(null) },
      { id: "c", ...scheduled(at(2026, 6, 10, 8)) },
      { id: "d", ...scheduled(at(2026, 6, 11, 9)) },
      { id: "e", remindAt: at(2026, 7, 1), reminderState: "due" as const },
    ];
    const { listed, groups } = groupReminders(notes, now);
    expect(listed.map((n) => n.id)).toEqual(["c", "a", "d", "e"]);
    expect(groups.map((g) => [g.label, g.notes.map((n) => n.id)])).toEqual([
      ["Due now", ["c", "e"]],
      ["Tomorrow", ["a", "d"]],
    ]);
  });

  it.each([
    [0, 0, "Nudges on messages you saved"],
    [5, 2, "2 due now · 3 coming up"],
    [3, 0, "3 coming up"],
    [2, 2, "2 due now"],
  ])("subtitle with %i listed and %i due: %s", (listed, due, want) => {
    expect(remindersSubtitle(listed, due)).toBe(want);
  });
});
