import { describe, expect, it } from "vitest";
import { dockProgress, flyerPlace } from "./docking";

describe("header docking", () => {
  it.each([
    [0, 0],
    [0.35 * 800, 0.5],
    [560, 1],
    [5000, 1],
    [-40, 0],
  ])("scrolled %f px in an 800 px window is progress %f", (y, p) => {
    expect(dockProgress(y, 800)).toBeCloseTo(p, 10);
  });

  it("starts the flyer on the lockup and ends it on the header brand, shrunk to its height", () => {
    const lockup = { left: 400, top: 300, height: 200 };
    const brand = { left: 40, top: 14, height: 30 };
    const at = (p: number) => Object.values(flyerPlace(p, lockup, brand)).map((v) => Number(v.toFixed(6)));
    expect(at(0)).toEqual([400, 300, 1]);
    expect(at(1)).toEqual([40, 14, 0.15]);
    expect(at(0.5)).toEqual([220, 157, 0.575]);
    expect(at(0.25)[0]).toBeCloseTo(400 - 360 * 0.0625, 6); // eased: slow at first
  });
});
