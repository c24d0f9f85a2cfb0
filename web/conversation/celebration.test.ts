import { describe, expect, it } from "vitest";
import { overlayAt, swellScale } from "./burstGeometry";
import {
  captionText,
  catchUpGroup,
  catchUpReactions,
  celebrationFor,
  celebrationWatermark,
  fxStyle,
  liveGroup,
  messagesWithReactions,
  statusText,
  type ReactionEntry,
} from "./celebration";

const OPEN = 1_000_000;
const w = { since: OPEN - 60_000, until: OPEN };
let n = 0;
const rx = (over: Partial<ReactionEntry> = {}): ReactionEntry => {
  n += 1;
  return { _id: `r${n}`, messageId: "m1", emoji: "👍", at: OPEN + 10_000, by: { name: "Bo Sterling" }, excerpt: "", ...over };
};

describe("the style", () => {
  it.each([
    ["burst", false, "burst"],
    [undefined, false, "burst"],
    ["gentle", false, "gentle"],
    ["off", false, "off"],
    ["burst", true, "off"],
    ["gentle", true, "off"],
    ["something old", false, "burst"],
  ] as const)("%s with reduced motion %s is %s", (fx, reduced, expected) => {
    expect(fxStyle(fx, reduced)).toBe(expected);
  });
});

describe("which reactions burst, and when", () => {
  it("reactions from while the user was away wait for the bar; a later one on their message takes them along", () => {
    const away = rx({ messageId: "m1", at: OPEN - 5_000 });
    const slack = rx({ messageId: "m2", at: OPEN + 3_000 });
    const otherAway = rx({ messageId: "m2", at: OPEN - 1_000 });
    expect(liveGroup([away, slack, otherAway], w)).toEqual([]);
    const late = rx({ messageId: "m1", at: OPEN + 3_001 });
    expect(liveGroup([away, slack, otherAway, late], w).map((r) => r._id)).toEqual([away._id, late._id]);
  });

  it("the catch-up bar counts messages, not reactions, less those a burst showed", () => {
    const a = rx({ messageId: "m1", at: OPEN - 9_000 });
    const b = rx({ messageId: "m1", at: OPEN - 8_000 });
    const c = rx({ messageId: "m2", at: OPEN - 7_000 });
    const live = rx({ messageId: "m3", at: OPEN + 9_000 });
    const all = [a, b, c, live];
    expect(messagesWithReactions(catchUpReactions(all, w, new Set()))).toBe(2);
    expect(catchUpReactions(all, w, new Set([a._id, b._id]))).toEqual([c]);
    expect(catchUpReactions(all, null, new Set())).toEqual([]);
  });

  it("the pill bursts the first waiting message's reactions not yet shown or celebrated", () => {
    const a = rx({ messageId: "m1", at: OPEN - 9_000 });
    const b = rx({ messageId: "m2", at: OPEN - 8_000 });
    const c = rx({ messageId: "m1", at: OPEN - 7_000 });
    const all = [a, b, c];
    expect(catchUpGroup(all, all, new Set(), new Set()).map((r) => r._id)).toEqual([a._id, c._id]);
    expect(catchUpGroup(all, all, new Set(), new Set([c._id])).map((r) => r._id)).toEqual([a._id]);
    expect(catchUpGroup(all, [], new Set(), new Set())).toEqual([]);
  });
});

describe("the watermark", () => {
  const list = [rx({ at: 10 }), rx({ at: 20 }), rx({ at: 30 })];
  it.each([
    ["nothing celebrated", [], null],
    ["the first", [0], 10],
    ["the first two", [0, 1], 20],
    ["only a later one: it waits for those before it", [1, 2], null],
    ["the first and the third", [0, 2], 10],
    ["all", [0, 1, 2], 30],
  ])("%s", (_, picked, expected) => {
    expect(celebrationWatermark(list, new Set(picked.map((i) => list[i]._id)))).toBe(expected);
  });

  it("stops short of a waiting reaction made in the same millisecond as a celebrated one", () => {
    const same = [rx({ at: 10 }), rx({ at: 20 }), rx({ at: 20 })];
    expect(celebrationWatermark(same, new Set([same[0]._id, same[1]._id]))).toBe(10);
    expect(celebrationWatermark(same, new Set([same[1]._id]))).toBeNull();
    expect(celebrationWatermark(same, new Set(same.map((r) => r._id)))).toBe(20);
  });
});

describe("one burst", () => {
  it("two people react to one message: both emojis, both first names, the later time", () => {
    const a = rx({ emoji: "👍", by: { name: "Bo Sterling" }, at: 5 });
    const b = rx({ emoji: "🔥", by: { name: "Cy Mendes" }, at: 9 });
    const c = celebrationFor([a, b], false, null);
    expect(c).toEqual({ key: a._id, messageId: "m1", emojis: ["👍", "🔥"], more: 0, names: ["Bo", "Cy"], group: [a._id, b._id], upTo: 9 });
    expect(captionText(c)).toBe("Bo and Cy");
    expect(statusText(c)).toBe("Bo, Cy reacted 👍 🔥 to your message");
    expect(statusText(null)).toBe("");
  });

  it("five distinct emojis show three and +2; a repeated emoji and name count once", () => {
    const group = ["👍", "🔥", "👍", "🙏", "🎉", "❤️"].map((emoji, i) => rx({ emoji, by: { name: i === 2 ? "Bo" : `P${i} X` } }));
    const c = celebrationFor(group, false, null);
    expect(c.emojis).toEqual(["👍", "🔥", "🙏"]);
    expect(c.more).toBe(2);
    expect(c.names).toEqual(["P0", "P1", "Bo", "P3", "P4", "P5"]);
    expect(captionText(c)).toBe("P0, P1 and 4 others");
  });

  it.each([
    [["Bo"], "Bo"],
    [["Bo", "Cy"], "Bo and Cy"],
    [["Bo", "Cy", "Di"], "Bo, Cy and Di"],
    [["Bo", "Cy", "Di", "Ed"], "Bo, Cy and 2 others"],
  ])("names %j read %s", (names, expected) => {
    expect(captionText({ key: "k", messageId: "m", emojis: ["👍"], more: 0, names, group: [], upTo: 0 })).toBe(expected);
  });

  it("the excerpt is the opened text, else the fallback, cut past 42 characters", () => {
    const r = rx({ excerpt: "Photo" });
    expect(celebrationFor([r], true, "Slides are ready").excerpt).toBe("Slides are ready");
    expect(celebrationFor([r], true, null).excerpt).toBe("Photo");
    expect(celebrationFor([r], false, "Slides").excerpt).toBeUndefined();
    const long = "The quarterly numbers are in and they   better than expected";
    expect(captionText(celebrationFor([rx({ by: { name: "Bo" } })], true, long))).toBe("Bo · “The quarterly numbers are in and they…”");
    const exactly42 = "x".repeat(42);
    expect(captionText(celebrationFor([rx({ by: { name: "Bo" } })], true, exactly42))).toBe(`Bo · “${exactly42}”`);
  });
});

describe("where the burst stands", () => {
  const area = { left: 300, right: 1200, top: 100, bottom: 800 };
  it.each([
    ["over my bubble, leaning left of its left edge", { left: 900, right: 1100, top: 500, bottom: 540 }, true, { x: 853, y: 410 }],
    ["over theirs, off its right edge", { left: 400, right: 600, top: 500, bottom: 540 }, false, { x: 535, y: 410 }],
    ["held inside on the right", { left: 1150, right: 1190, top: 500, bottom: 540 }, true, { x: 1038, y: 410 }],
    ["held inside at the top", { left: 600, right: 700, top: 120, bottom: 160 }, true, { x: 553, y: 106 }],
    ["held above the bottom", { left: 600, right: 700, top: 900, bottom: 940 }, true, { x: 553, y: 660 }],
  ])("%s", (_, bubble, mine, expected) => {
    expect(overlayAt(area, bubble, mine)).toEqual(expected);
  });

  it("without a bubble: the top centre of the list; in a list too small, the upper ends win", () => {
    expect(overlayAt(area, null, true)).toEqual({ x: 694, y: 112 });
    expect(overlayAt({ left: 0, right: 200, top: 0, bottom: 100 }, null, true)).toEqual({ x: 38, y: -40 });
  });

  it.each([
    [400, 1.09],
    [100, 1.14],
    [0, 1.14],
  ])("a %i px bubble swells to %f", (width, k) => {
    expect(swellScale(width)).toBeCloseTo(k, 2);
  });
});
