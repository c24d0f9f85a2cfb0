import { describe, expect, test } from "vitest";
import { insertHandle, mentionCandidates, mentionHandles, mentionQuery } from "./mentions";

test.each([
  ["Hi @Ana_2 and @ana_2, cc @bo", ["ana_2", "bo"]],
  ["a lone @ and @-x and mail@", []],
  ["@Zed@zed", ["zed"]],
])("mentionHandles(%j)", (text, handles) => {
  expect(mentionHandles(text)).toEqual(handles);
});

test.each([
  ["hello @", ""],
  ["hello @An", "An"],
  ["hello @an x", null],
  ["no mention", null],
])("mentionQuery(%j)", (before, query) => {
  expect(mentionQuery(before)).toBe(query);
});

describe("candidates", () => {
  const people = ["Ana Lee:ana", "Bo:bo", "Dana:dana", "Cy:cy", "Ed:ed", "Flo:flo", "Gus:gus"].map((s) => {
    const [name, handle] = s.split(":");
    return { name, handle };
  });
  test("an @ alone lists the first six; @an matches handles beginning and names containing it", () => {
    expect(mentionCandidates(people, "")).toHaveLength(6);
    expect(mentionCandidates(people, "An").map((p) => p.handle)).toEqual(["ana", "dana"]);
    expect(mentionCandidates(people, null)).toEqual([]);
  });
});

test("inserting a handle replaces only the fragment from the last @ before the caret", () => {
  const text = "hi @bo and @an, bye";
  const caret = text.indexOf(",");
  expect(insertHandle(text, caret, "ana")).toEqual({ text: "hi @bo and @ana , bye", caret: text.indexOf("@an") + 5 });
  expect(insertHandle("no at", 5, "ana")).toBeNull();
});
