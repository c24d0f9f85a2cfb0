import { describe, expect, it } from "vitest";
import { ambientSpot, farEnough, keepNewest } from "./splashes";

describe("pond splashes", () => {
  it("keeps the newest nine", () => {
    const ten = Array.from({ length: 10 }, (_, i) => i);
    expect(keepNewest(ten)).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9]);
    expect(keepNewest([1, 2])).toEqual([1, 2]);
  });

  it.each([
    [0, 150, 280],
    [1, 850, 680],
  ])("ambient splashes land inside the middle band (random %i)", (r, x, y) => {
    const spot = ambientSpot(1000, 1000, () => r);
    expect(spot.x).toBeCloseTo(x, 9);
    expect(spot.y).toBeCloseTo(y, 9);
  });

  it.each([
    [39.9, 0, false],
    [40, 0, true],
    [30, 30, true],
  ])("a hero move %f, %f px from the last ripple ripples: %s", (dx, dy, ok) => {
    expect(farEnough({ x: 100, y: 100 }, 100 + dx, 100 + dy)).toBe(ok);
  });

  it("the first move always ripples (the last point starts far away)", () => {
    expect(farEnough({ x: -10000, y: -10000 }, 0, 0)).toBe(true);
  });
});
