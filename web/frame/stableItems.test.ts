import { describe, expect, it } from "vitest";
import { itemKeeper, keepUnchanged, sameValue } from "./stableItems";

type Row = { _id: string; unread: number; preview?: { text: string } };
const key = (r: Row) => r._id;
const a = (unread = 0): Row => ({ _id: "a", unread, preview: { text: "hi" } });
const b = (unread = 0): Row => ({ _id: "b", unread });

describe("keepUnchanged", () => {
  it("keeps each unchanged item and takes each changed one, whatever the order", () => {
    const before = [a(), b()];
    const cases: { name: string; after: Row[]; kept: boolean[] }[] = [
      { name: "a fresh copy of the same", after: [a(), b()], kept: [true, true] },
      { name: "one changed", after: [a(), b(3)], kept: [true, false] },
      { name: "reordered", after: [b(), a()], kept: [true, true] },
      { name: "a nested change", after: [{ ...a(), preview: { text: "bye" } }, b()], kept: [false, true] },
      { name: "one added", after: [a(), b(), { _id: "c", unread: 1 }], kept: [true, true, false] },
      { name: "the first gone, one added at the end", after: [b(), { _id: "c", unread: 1 }], kept: [true, false] },
      { name: "one taken from the middle", after: [{ _id: "z", unread: 0 }, a(), b()], kept: [false, true, true] },
    ];
    for (const { name, after, kept } of cases) {
      const out = keepUnchanged(before, after, key);
      expect(out.map((item) => before.includes(item)), name).toEqual(kept);
      expect(out, name).toEqual(after);
    }
  });

  it("gives back the same array when nothing changed, and a new one when only the length did", () => {
    const before = [a(), b()];
    expect(keepUnchanged(before, [a(), b()], key)).toBe(before);
    const shorter = keepUnchanged(before, [a()], key);
    expect(shorter).not.toBe(before);
    expect(shorter).toEqual([before[0]]);
  });
});

describe("sameValue", () => {
  it("compares answers by what they say", () => {
    const cases: [string, unknown, unknown, boolean][] = [
      ["equal nested copies", { a: [1, { b: "x" }], c: null }, { a: [1, { b: "x" }], c: null }, true],
      ["a nested value differs", { a: [1, { b: "x" }] }, { a: [1, { b: "y" }] }, false],
      ["a key missing on one side", { a: 1, b: undefined }, { a: 1 }, false],
      ["an extra key", { a: 1 }, { a: 1, b: 2 }, false],
      ["same keys, other order", { a: 1, b: 2 }, { b: 2, a: 1 }, true],
      ["array against object", [1], { 0: 1 }, false],
      ["arrays of another length", [1, 2], [1], false],
      ["NaN", NaN, NaN, true],
      ["null against an object", null, {}, false],
    ];
    for (const [name, x, y, same] of cases) {
      expect(sameValue(x, y), name).toBe(same);
      expect(sameValue(y, x), name).toBe(same);
    }
  });
});

describe("itemKeeper", () => {
  it("keeps items across answers, not only against the first", () => {
    const keep = itemKeeper(key);
    const first = keep([a(), b()]);
    const second = keep([a(), b(2)]);
    const third = keep([a(), b(2)]);
    expect(second[0]).toBe(first[0]);
    expect(second[1]).not.toBe(first[1]);
    expect(third).toBe(second);
  });

  it("compares an answer's item once: a local change on top of the last answer walks only what is new", () => {
    // Counts the reads of each item's fields, as a comparison makes them.
    let reads = 0;
    const counted = (row: Row): Row => {
      const { unread, ...rest } = row;
      return Object.defineProperty({ ...rest }, "unread", { enumerable: true, get: () => (reads++, unread) }) as Row;
    };
    const keep = itemKeeper(key);
    const first = keep([a(), b()]);
    const answer = [counted(a()), counted(b())];
    const second = keep(answer);
    expect(reads).toBeGreaterThan(0);
    reads = 0;
    const local = keep([...answer, counted({ _id: "c", unread: 1 })]);
    expect(reads).toBe(0);
    expect(local.slice(0, 2)).toEqual(first);
    expect(local[0]).toBe(first[0]);
    expect(local[1]).toBe(first[1]);
    expect(second).toBe(first);
    // An item taken back out of an answer and changed is compared again.
    const changed = keep([answer[0], { ...b(), unread: 5 }, local[2]]);
    expect(changed[1]).not.toBe(first[1]);
    expect(changed[1].unread).toBe(5);
  });
});
