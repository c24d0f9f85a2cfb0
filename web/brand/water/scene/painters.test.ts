import { describe, expect, it } from "vitest";
import { MARK3D } from "@/frame/mark3d/mark3d";
import { centredBaseline, markSourceRect } from "./drawing";
import { heroBlobs } from "./painters";

describe("hero scene", () => {
  it("places the blobs around the anchor, sized by the canvas up to 440 px", () => {
    const blobs = heroBlobs(1000, 800, { x: 700, y: 400 }); // d = 320
    expect(blobs.map((b) => [b.x, b.y, b.radius])).toEqual([
      [604, 304, 288],
      [828, 368, 272],
      [700, 544, 304],
      [60, 800, 384],
    ]);
  });

  it("caps the blob scale at 440 px on large canvases", () => {
    expect(heroBlobs(3000, 1000, { x: 0, y: 0 })[2].radius).toBeCloseTo(0.95 * 440, 9);
  });

  it("centres on (0.72 w, 0.5 h) without an anchor", () => {
    const [first] = heroBlobs(1000, 500, null); // d = 320
    expect([first.x, first.y]).toEqual([720 - 96, 250 - 96]);
  });
});

describe("scene drawing geometry", () => {
  it("centres the font box of a text inside its element", () => {
    // A 100 px box with a 70 + 20 px font box: 5 px above and below, baseline 75 px down.
    expect(centredBaseline(10, 100, 70, 20)).toBe(85);
  });

  it("cuts the mark's box out of a square render", () => {
    const r = markSourceRect(1900);
    expect(r.width).toBeCloseTo(1080, 9);
    expect(r.height).toBeCloseTo(1450, 9);
    expect(r.left).toBeCloseTo(410, 9);
    expect(r.top + r.height).toBeCloseTo(MARK3D.bottom * 1900, 9);
  });
});
