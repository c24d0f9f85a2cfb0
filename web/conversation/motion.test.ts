import { describe, expect, it } from "vitest";
import { flightFrames } from "./flight";
import { MAX_STRIPS, shatterGrid } from "./shatter";

describe("shatter grid", () => {
  it.each([
    [300, 40, { rows: 2, cols: 43 }],
    [600, 100, { rows: 4, cols: 40 }],
    [20, 5, { rows: 1, cols: 14 }],
    [2000, 22, { rows: 1, cols: 56 }],
  ])("%i × %i px", (w, h, grid) => {
    expect(shatterGrid(w, h)).toEqual(grid);
    expect(grid.rows * grid.cols).toBeLessThanOrEqual(MAX_STRIPS);
  });
});

describe("flight", () => {
  it("starts at the launch point small, ends on the landing point, and arcs above both", () => {
    const frames = flightFrames({ x: 200, y: -300 });
    expect(frames).toHaveLength(13);
    expect(frames[0]).toMatchObject({ offset: 0, transform: expect.stringMatching(/^translate\(0px, 0px\) .* scale\(0\.55\)$/) });
    expect(frames[12].transform).toMatch(/^translate\(200px, -300px\) /);
    expect(Number(/scale\(([\d.]+)\)/.exec(String(frames[12].transform))![1])).toBeCloseTo(0.64);
    const ys = frames.map((f) => Number(/translate\([^,]+, (-?[\d.]+)px\)/.exec(String(f.transform))![1]));
    expect(Math.min(...ys)).toBeLessThan(-300);
  });
});
