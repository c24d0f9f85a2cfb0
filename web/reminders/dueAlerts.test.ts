import { describe, expect, test } from "vitest";
import { dueAlerts, FRESH_DUE_MEMORY, newlyDue, type DueMemory } from "./dueAlerts";

test("a reminder newly due rings; the first list and one that only shrinks do not", () => {
  expect(newlyDue(null, ["n1"])).toBe(false);
  expect(newlyDue(new Set(["n1", "n2"]), ["n1"])).toBe(false);
  expect(newlyDue(new Set(["n1"]), ["n1", "n2"])).toBe(true);
});

describe("one rule for the bell and the system notification", () => {
  const r = (id: string, ready = true) => ({ _id: id, ready });
  // Each step: the due list, whether notifications are allowed; what rings and what is announced.
  function steps(lists: [list: ReturnType<typeof r>[], canNotify: boolean][]) {
    let memory: DueMemory = FRESH_DUE_MEMORY;
    return lists.map(([list, canNotify]) => {
      const { ring, announce, next } = dueAlerts(memory, list, () => canNotify);
      memory = next;
      return [ring, announce];
    });
  }

  test("the permission is asked only when a reminder could be announced", () => {
    let asked = 0;
    const allowed = () => (asked++, true);
    let memory: DueMemory = FRESH_DUE_MEMORY;
    for (const list of [[], [r("a", false)], [r("a")], [r("a")], [r("a")]]) memory = dueAlerts(memory, list, allowed).next;
    expect(asked).toBe(1);
    expect([...memory.announced]).toEqual(["a"]);
  });

  test.each([
    ["the first list announces what is ready but never rings", [[[r("a"), r("b", false)], true]], [[false, ["a"]]]],
    [
      "a reminder announced once it opens, and only once",
      [
        [[r("a", false)], true],
        [[r("a")], true],
        [[r("a")], true],
      ],
      [
        [false, []],
        [false, ["a"]],
        [false, []],
      ],
    ],
    [
      "a new one rings and is announced; one leaving is silent",
      [
        [[r("a")], true],
        [[r("a"), r("b")], true],
        [[r("b")], true],
      ],
      [
        [false, ["a"]],
        [true, ["b"]],
        [false, []],
      ],
    ],
    [
      "snoozed and due again rings again, without a second notification",
      [
        [[r("a")], true],
        [[], true],
        [[r("a")], true],
      ],
      [
        [false, ["a"]],
        [false, []],
        [true, []],
      ],
    ],
    [
      "while notifications are not allowed nothing is announced, and nothing is held back for later",
      [
        [[r("a")], false],
        [[r("a"), r("b")], false],
        [[r("a"), r("b")], true],
      ],
      [
        [false, []],
        [true, []],
        [false, ["a", "b"]],
      ],
    ],
  ] as const)("%s", (_what, lists, expected) => {
    expect(steps(lists as unknown as [ReturnType<typeof r>[], boolean][])).toEqual(expected);
  });
});
