import { describe, expect, it } from "vitest";
import { addedAtEnd, chipIsNew, isFresh, isNew, joinsWith, latestMine, newMessages, openWindow, placeList, rearmedWindow, shouldMarkRead } from "./viewLogic";
import { typingLabel } from "@/frame/words";

const OPEN = 1_000_000;
const row = (over: Partial<Parameters<typeof joinsWith>[0] & object> = {}) => ({
  _id: "a",
  _creationTime: OPEN - 60_000,
  authorId: "u1",
  kind: "text",
  mine: false,
  replyCount: 0,
  ...over,
});

describe("what counts as new", () => {
  it("opens from the last read mark, or from now when there is none", () => {
    expect(openWindow(OPEN - 5_000, OPEN)).toEqual({ since: OPEN - 5_000, until: OPEN });
    expect(openWindow(0, OPEN)).toEqual({ since: OPEN, until: OPEN });
    expect(openWindow(undefined, OPEN)).toEqual({ since: OPEN, until: OPEN });
  });

  it.each([
    ["just after the last read", OPEN - 9_999, true],
    ["at the last read", OPEN - 10_000, false],
    ["2 s after opening (slack)", OPEN + 2_000, true],
    ["4 s after opening", OPEN + 4_000, false],
    ["no time", undefined, false],
  ])("%s", (_, t, expected) => {
    expect(isNew({ since: OPEN - 10_000, until: OPEN }, t)).toBe(expected);
  });

  it("never counts anything before the window is set, or for a user who never read", () => {
    expect(isNew(null, OPEN)).toBe(false);
    expect(newMessages(openWindow(undefined, OPEN), [row({ _creationTime: OPEN - 1 })])).toEqual([]);
  });

  it("leaves out the user's own and deleted messages", () => {
    const w = { since: OPEN - 10_000, until: OPEN };
    const rows = [row({ _id: "mine", mine: true, _creationTime: OPEN - 5 }), row({ _id: "gone", deletedAt: 1, _creationTime: OPEN - 5 }), row({ _id: "new", _creationTime: OPEN - 5 })];
    expect(newMessages(w, rows).map((m) => m._id)).toEqual(["new"]);
  });

  it("marks a thread chip new for others' replies since the last read, until opened here", () => {
    const w = { since: OPEN - 10_000, until: OPEN };
    const m = row({ lastReplyAt: OPEN + 60_000 });
    expect(chipIsNew(w, m, new Set())).toBe(true);
    expect(chipIsNew(w, m, new Set(["a"]))).toBe(false);
    expect(chipIsNew(w, { ...m, lastReplyByMe: true }, new Set())).toBe(false);
  });
});

describe("which rows join", () => {
  const a = row();
  it.each([
    ["3 min 59 s apart", row({ _creationTime: a._creationTime + 239_000 }), a, true],
    ["4 min apart", row({ _creationTime: a._creationTime + 240_000 }), a, false],
    ["after a message with a thread", row(), row({ replyCount: 1 }), false],
    ["an image", row({ kind: "image" }), a, false],
    ["another author", row({ authorId: "u2" }), a, false],
    ["after a deleted message", row(), row({ deletedAt: 5 }), false],
  ])("%s", (_, b, first, expected) => {
    expect(joinsWith(first, b)).toBe(expected);
  });
});

describe("freshness and the receipt", () => {
  it("animates my send once: the pending row, not the stored copy", () => {
    expect(isFresh(row({ mine: true, pending: true, _creationTime: OPEN + 1 }), OPEN)).toBe(true);
    expect(isFresh(row({ mine: true, _creationTime: OPEN + 1 }), OPEN)).toBe(false);
    expect(isFresh(row({ _creationTime: OPEN + 1 }), OPEN)).toBe(true);
    expect(isFresh(row({ _creationTime: OPEN }), OPEN)).toBe(false);
  });

  it("puts the receipt on my latest stored, live message", () => {
    const rows = [row({ _id: "1", mine: true }), row({ _id: "2", mine: true }), row({ _id: "3", mine: true, deletedAt: 1 }), row({ _id: "4", mine: true, pending: true }), row({ _id: "5" })];
    expect(latestMine(rows)?._id).toBe("2");
  });

  it.each([
    [["Bo Renner"], "Bo Renner is typing"],
    [["Bo", "Cy"], "Bo and Cy are typing"],
    [["Bo", "Cy", "Di"], "Bo and 2 others are typing"],
  ])("%j", (names, text) => expect(typingLabel(names)).toBe(text));
});

describe("placing the list and marking it read", () => {
  const base = { added: 0, windowUntil: OPEN, positioned: false, now: OPEN + 100, hasDivider: true, atBottom: true };
  it.each([
    ["opens at the divider", base, "divider"],
    ["only once", { ...base, positioned: true, added: 3 }, "end"],
    ["not long after opening", { ...base, now: OPEN + 4_000, added: 3 }, "end"],
    ["to the end on first load without a divider", { ...base, hasDivider: false, added: 12 }, "end"],
    ["counts arrivals while scrolled up", { ...base, positioned: true, added: 2, atBottom: false }, "count"],
    ["stays when nothing was added", { ...base, positioned: true }, "none"],
  ] as const)("%s", (_, s, kind) => {
    expect(placeList(s).kind).toBe(kind);
  });

  const ids = (...xs: string[]) => xs.map((_id) => ({ _id }));
  it.each([
    ["everything on first load", { count: 0, lastId: null }, ids("a", "b", "c"), 3],
    ["one more at the end", { count: 2, lastId: "b" }, ids("a", "b", "c"), 1],
    // A full page drops its oldest row for each new one: its length stays the same.
    ["new rows of a full page", { count: 3, lastId: "c" }, ids("c", "d", "e"), 2],
    ["none when only an older row went", { count: 3, lastId: "c" }, ids("a", "c"), 0],
    ["none when a row changed in place", { count: 3, lastId: "c" }, ids("a", "b", "c"), 0],
    ["by length when the last row went", { count: 3, lastId: "c" }, ids("a", "b"), -1],
    ["by length when a pending row became real", { count: 3, lastId: "pending-1" }, ids("a", "b", "m9"), 0],
  ] as const)("counts as arrived: %s", (_, previous, rows, added) => {
    expect(addedAtEnd(previous, rows)).toBe(added);
  });

  const behind = { newestAt: 20, lastReadAt: 10 };
  it.each([
    [{ windowSet: true, visible: true, atBottom: true, ...behind }, true],
    [{ windowSet: true, visible: true, atBottom: true, newestAt: 20 }, true],
    [{ windowSet: true, visible: true, atBottom: true, newestAt: 20, lastReadAt: 20 }, false],
    [{ windowSet: true, visible: true, atBottom: true }, false],
    [{ windowSet: true, visible: true, atBottom: false, ...behind }, false],
    [{ windowSet: true, visible: false, atBottom: true, ...behind }, false],
    [{ windowSet: false, visible: true, atBottom: true, ...behind }, false],
  ])("marks read for %j: %s", (s, expected) => expect(shouldMarkRead(s)).toBe(expected));

  it("re-arms the window after more than 30 s away, from the latest read mark", () => {
    expect(rearmedWindow(31_000, OPEN, OPEN + 40_000)).toEqual({ since: OPEN, until: OPEN + 40_000 });
    expect(rearmedWindow(29_000, OPEN, OPEN + 40_000)).toBeNull();
    expect(rearmedWindow(31_000, 0, OPEN + 40_000)).toBeNull();
  });
});
