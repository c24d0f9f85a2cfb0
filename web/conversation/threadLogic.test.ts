import { describe, expect, test } from "vitest";
import { newReplies, threadNewSince } from "./threadLogic";

const w = { since: 1_000, until: 5_000 };
const parent = { _id: "p", lastReplyAt: 2_000, lastReplyByMe: false };

describe("threadNewSince", () => {
  test.each([
    ["a reply by someone else after the read mark", w, parent, new Set<string>(), 1_000],
    ["a reply long after opening still counts (no upper bound)", w, { ...parent, lastReplyAt: 90_000 }, new Set<string>(), 1_000],
    ["the latest reply is the user's own", w, { ...parent, lastReplyByMe: true }, new Set<string>(), null],
    ["the latest reply came before the read mark", w, { ...parent, lastReplyAt: 900 }, new Set<string>(), null],
    ["no replies at all", w, { _id: "p" }, new Set<string>(), null],
    ["already opened in this view", w, parent, new Set(["p"]), null],
    ["the window is not set yet", null, parent, new Set<string>(), null],
    ["the message is not loaded", w, undefined, new Set<string>(), null],
  ])("%s", (_what, win, m, opened, expected) => {
    expect(threadNewSince(win, m, opened)).toBe(expected);
  });
});

describe("newReplies", () => {
  const replies = [
    { _id: "old", _creationTime: 900, mine: false },
    { _id: "mine", _creationTime: 1_500, mine: true },
    { _id: "gone", _creationTime: 1_600, mine: false, deletedAt: 1_700 },
    { _id: "a", _creationTime: 1_800, mine: false },
    { _id: "b", _creationTime: 2_000, mine: false },
  ];
  test("others' live replies after the time, in order", () => {
    expect(newReplies(1_000, replies).map((r) => r._id)).toEqual(["a", "b"]);
  });
  test("none without a time", () => {
    expect(newReplies(null, replies)).toEqual([]);
  });
});
