import { describe, expect, it } from "vitest";
import { backHref, infoHref, spaceHref } from "./routes";

describe("spaceHref", () => {
  it.each([
    [["abc"], "/s?id=abc"],
    [["a b", undefined, "notes"], "/s?id=a+b&from=notes"],
    [["a b", "", "notes"], "/s?id=a+b&from=notes"],
    [["sp1", "m1", "duet"], "/s?id=sp1&m=m1&from=duet"],
    [["sp1", "m1", ""], "/s?id=sp1&m=m1"],
    [["a&b=c/d", "x?y"], "/s?id=a%26b%3Dc%2Fd&m=x%3Fy"],
  ] as [Parameters<typeof spaceHref>, string][])("%j gives %s", (args, expected) => {
    expect(spaceHref(...args)).toBe(expected);
  });

  it("reads back the same values through the query string", () => {
    const href = spaceHref("id with+plus&amp", "m#1", "reminders");
    const params = new URLSearchParams(href.slice("/s?".length));
    expect([...params.entries()]).toEqual([
      ["id", "id with+plus&amp"],
      ["m", "m#1"],
      ["from", "reminders"],
    ]);
  });
});

describe("infoHref", () => {
  it.each([
    [["sp1"], "/info?id=sp1"],
    [["sp 1", "loop"], "/info?id=sp+1&from=loop"],
    [["sp1", ""], "/info?id=sp1"],
  ] as [Parameters<typeof infoHref>, string][])("%j gives %s", (args, expected) => {
    expect(infoHref(...args)).toBe(expected);
  });
});

describe("backHref", () => {
  it.each([
    ["duet", "/?tab=duet"],
    ["loop", "/?tab=loop"],
    ["commons", "/?tab=commons"],
    ["notes", "/notes"],
    ["reminders", "/reminders"],
    ["info", "/"],
    ["", "/"],
    [undefined, "/"],
    [null, "/"],
    ["Duet", "/"],
  ])("%s gives %s", (from, expected) => {
    expect(backHref(from)).toBe(expected);
  });
});
