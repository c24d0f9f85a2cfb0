import { describe, expect, it } from "vitest";
import { growInsets, NO_INSETS } from "./safeArea";

describe("growInsets", () => {
  it("publishes a side that grows and keeps it when it shrinks again", () => {
    const grown = growInsets(NO_INSETS, { top: 24, bottom: 0, left: 0, right: 0 });
    expect(grown.changed).toEqual(["top"]);
    expect(grown.seen.top).toBe(24);
    const shrunk = growInsets(grown.seen, { top: 0, bottom: 0, left: 0, right: 0 });
    expect(shrunk.changed).toEqual([]);
    expect(shrunk.seen.top).toBe(24);
  });

  it("ignores values that are not finite and never publishes zero", () => {
    const result = growInsets(NO_INSETS, { top: NaN, bottom: Infinity, left: 0, right: -3 });
    expect(result.changed).toEqual([]);
    expect(result.seen).toEqual(NO_INSETS);
  });

  it("reports the sides in the order top, bottom, left, right", () => {
    const result = growInsets(NO_INSETS, { right: 1, left: 2, bottom: 3, top: 4 });
    expect(result.changed).toEqual(["top", "bottom", "left", "right"]);
  });
});
