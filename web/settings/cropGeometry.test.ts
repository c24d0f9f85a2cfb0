import { describe, expect, test } from "vitest";
import { START_VIEW, canvasRatio, clampView, cropSquare, panBy, stageSide, wheelFactor, zoomAbout } from "./cropGeometry";

const wide = { width: 1000, height: 500 };
const STAGE = 300;

describe("cropper geometry", () => {
  test("a 1000 × 500 picture at zoom 1 fills the stage with its height: sideways only, stopping at the edge", () => {
    // Drawn at 0.6: 600 × 300 stage pixels, so 150 px of slack each side.
    expect(panBy(START_VIEW, 40, 70, wide, STAGE)).toEqual({ zoom: 1, ox: 40, oy: 0 });
    expect(panBy(START_VIEW, 400, 0, wide, STAGE)).toEqual({ zoom: 1, ox: 150, oy: 0 });
    expect(panBy(START_VIEW, -400, 0, wide, STAGE).ox).toBe(-150);
  });

  test.each([
    ["zooming out below 1 holds at 1", 1, 0.2, 1],
    ["zooming in beyond 4 holds at 4", 3, 5, 4],
    ["a wheel step of −320 multiplies by e", 1.2, wheelFactor(-320), 1.2 * Math.E],
    ["a wheel step of 320 divides by e", 3.5, wheelFactor(320), 3.5 / Math.E],
  ])("%s", (_what, from, factor, to) => {
    expect(zoomAbout({ zoom: from, ox: 0, oy: 0 }, factor, 150, 150, wide, STAGE).zoom).toBeCloseTo(to, 10);
  });

  test("zooming about a point keeps the picture point under it", () => {
    const before = { zoom: 1.2, ox: 10, oy: 5 };
    const after = zoomAbout(before, 1.5, 200, 120, wide, STAGE);
    const under = (v: typeof before) => {
      const sq = cropSquare(v, wide, STAGE);
      return { x: sq.x + (200 / STAGE) * sq.side, y: sq.y + (120 / STAGE) * sq.side };
    };
    expect(under(after).x).toBeCloseTo(under(before).x, 8);
    expect(under(after).y).toBeCloseTo(under(before).y, 8);
  });

  test("the crop square is the part of the picture under the stage", () => {
    expect(cropSquare(START_VIEW, wide, STAGE)).toEqual({ x: 250, y: 0, side: 500 });
    expect(cropSquare({ zoom: 2, ox: 150, oy: 0 }, wide, STAGE)).toEqual({ x: 250, y: 125, side: 250 });
    // Pushed far right and up, the view stops at the picture's left and bottom edges.
    const v = clampView({ zoom: 3, ox: 9999, oy: -9999 }, wide, STAGE);
    const sq = cropSquare(v, wide, STAGE);
    expect(sq.x).toBeCloseTo(0, 8);
    expect(sq.y).toBeCloseTo(500 - sq.side, 8);
  });

  test.each([
    [1280, 900, 300],
    [360, 800, 276],
    [1280, 500, 210],
  ])("the stage for a %d × %d window is %d", (w, h, side) => expect(stageSide(w, h)).toBe(side));

  test.each([
    [undefined, 1],
    [0, 1],
    [1.25, 1],
    [2.6, 3],
    [4, 3],
  ])("pixel ratio %s draws at %d", (dpr, ratio) => expect(canvasRatio(dpr)).toBe(ratio));
});
